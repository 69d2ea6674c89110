// The robot benchmarks' program: a right-hand wall follower, meant for the walled box. It keeps
// driving, turning, sensing and changing steps, the busiest thing a child's program makes the
// robot do, so the robot and the window benchmarks measure the same load.
#pragma once

namespace zorvik::bench {

inline constexpr const char* kWallFollower =
    "：はじめのだん\n\tぜんしん ７、５\n\tまえだ：まわるのだん\n\tみぎだ：はなれるのだん\n"
    "：はなれるのだん\n\tぜんしん ５、７\n\tまえだ：まわるのだん\n\t！みぎだ：はじめのだん\n"
    "：まわるのだん\n\tひだりまわれ ５、５\n\tふれ ２、１\n\t！まえだ：はじめのだん\n";

}  // namespace zorvik::bench
