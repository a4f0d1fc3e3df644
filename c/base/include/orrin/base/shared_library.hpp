// A system library opened by its file name when a program first needs it and
// never closed: for libraries only a rare task uses, whose loading (with the
// libraries they need) would otherwise come with every start of every program
// that links their users.
#pragma once

#include <string>

#include "orrin/base/error.hpp"

namespace orrin {

class SharedLibrary {
public:
    // The library by its file name (lib<name>.so.<ABI>), or why it cannot be opened.
    static Result<SharedLibrary, std::string> open(const char* file_name);

    // The function `name` as a pointer of type F (decltype(&::name)), or why
    // the library lacks it.
    template <class F>
    Result<F, std::string> function(const char* name) const {
        ORRIN_ASSIGN_OR_RETURN(void* symbol, symbol_address(name));
        return reinterpret_cast<F>(symbol);
    }

private:
    SharedLibrary(void* handle, const char* file_name) : handle_(handle), file_name_(file_name) {}
    Result<void*, std::string> symbol_address(const char* name) const;

    void* handle_;
    const char* file_name_;
};

}  // namespace orrin
