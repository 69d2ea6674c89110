#include "robot/PicImage.h"

#include "image/ProgramImage.h"

namespace zorvik::robot {

PicImage ImageFromProgram(const zorvik::ProgramImage& image) {
    PicImage pic;
    for (std::size_t i = 0; i < pic.program.size(); ++i)
        pic.program[i] = static_cast<std::uint16_t>(image.ImageWords[i] & 0x3FFF);
    pic.config = static_cast<std::uint16_t>(image.ConfigWords[7] & 0x3FFF);
    return pic;
}

}  // namespace zorvik::robot
