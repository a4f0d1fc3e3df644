// The failures of the window shell.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace orrin::ulvar::shell {

class ShellError {
public:
    enum class Kind : std::uint8_t {
        Window,       // SDL could not start video or open the window
        Gl,           // no OpenGL 3.3 core context, or a shader failed
        LinkRefused,  // a link that is not an http or https address
        Spawn,        // the link opener could not be started
        StoreRead,    // the store file cannot be read or is not a store
        StoreWrite,   // the store file cannot be written
    };

    static ShellError window(std::string detail) { return {Kind::Window, std::move(detail)}; }
    static ShellError gl(std::string detail) { return {Kind::Gl, std::move(detail)}; }
    static ShellError link_refused(std::string url) { return {Kind::LinkRefused, std::move(url)}; }
    static ShellError spawn(std::string detail) { return {Kind::Spawn, std::move(detail)}; }
    static ShellError store_read(std::string path, std::string detail) {
        return {Kind::StoreRead, std::move(detail), std::move(path)};
    }
    static ShellError store_write(std::string path, std::string detail) {
        return {Kind::StoreWrite, std::move(detail), std::move(path)};
    }

    Kind kind() const noexcept { return kind_; }
    // The backend's text, the refused link, or the reader's failure.
    const std::string& detail() const noexcept { return detail_; }
    // The store file, for the store kinds.
    const std::string& path() const noexcept { return path_; }
    std::string message() const;

private:
    ShellError(Kind kind, std::string detail, std::string path = {})
        : kind_(kind), detail_(std::move(detail)), path_(std::move(path)) {}

    Kind kind_;
    std::string detail_;
    std::string path_;
};

}  // namespace orrin::ulvar::shell
