/*
 * Words each kind of shell error as one sentence around its detail, adding the file's path for the
 * two store kinds.
 */
#include "orrin/ulvar/shell/error.hpp"

namespace orrin::ulvar::shell {

std::string ShellError::message() const {
    switch (kind_) {
        case Kind::Window: return "cannot open the window: " + detail_;
        case Kind::Gl: return "OpenGL: " + detail_;
        case Kind::LinkRefused: return "refused to open '" + detail_ + "': only http and https links open";
        case Kind::Spawn: return "cannot start the link opener: " + detail_;
        case Kind::StoreRead: return "cannot read the store '" + path_ + "': " + detail_;
        case Kind::StoreWrite: return "cannot write the store '" + path_ + "': " + detail_;
    }
    // Reached only when `kind_` matches none of the cases above.
    return detail_;
}

}  // namespace orrin::ulvar::shell
