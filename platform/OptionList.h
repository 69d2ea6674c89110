// The comma-separated "key=value" lists that follow a writer's name in ZORVIK_WRITER
// ("sim,chip=16F877,stats", "ftdi,serial=A1,pins=0:1:2:3:4:5"): one walk for every backend.
#pragma once

#include <string_view>

namespace zorvik {

struct OptionItem {
    std::string_view text;   // the whole item, for messages
    std::string_view key;
    std::string_view value;  // empty without '='
    bool hasValue = false;   // "stats" against "stats="
};

// Calls `take` with each non-empty item in order; stops and returns false at the first item
// `take` refuses (it says why), true when every item was taken.
template <class Take>
bool ForEachOption(std::string_view list, Take&& take) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        OptionItem item;
        item.text = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (item.text.empty()) continue;
        const std::size_t eq = item.text.find('=');
        item.key = item.text.substr(0, eq);
        item.hasValue = eq != std::string_view::npos;
        if (item.hasValue) item.value = item.text.substr(eq + 1);
        if (!take(item)) return false;
    }
    return true;
}

}  // namespace zorvik
