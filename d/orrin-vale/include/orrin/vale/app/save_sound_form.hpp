// The save-sound dialog's form: the name being typed and what its buttons set.
#pragma once

#include <string>

namespace orrin::vale::app {

struct SaveSoundForm {
    std::string name;
    std::string error;
    bool busy = false;    // a save is running
    bool submit = false;  // confirmed this frame
    bool cancel = false;

    void reset_with_name(std::string with) {
        name = std::move(with);
        error.clear();
        submit = false;
        cancel = false;
    }
};

}  // namespace orrin::vale::app
