/*
 * One XOR pass serves both directions, so ZASZYFR and SZYFR each undo the other.
 */
#include "library/cipher.h"

namespace qaro {

namespace {
std::string apply(std::string_view s) {
    std::string r(s);
    for (std::size_t i = 0; i < r.size(); ++i) {
        // Key runs 0x21..0x3F; i=0 gives 0x21+13=0x2E.
        auto key = static_cast<unsigned char>(0x21 + (i * 7 + 13) % 31);
        r[i] = static_cast<char>(static_cast<unsigned char>(r[i]) ^ key);
    }
    return r;
}
}  // namespace

std::string ZASZYFR(std::string_view plain) { return apply(plain); }
std::string SZYFR(std::string_view coded) { return apply(coded); }

}  // namespace qaro
