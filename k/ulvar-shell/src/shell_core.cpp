#include <cstdio>

#include "orrin/ulvar/shell/shell.hpp"

namespace orrin::ulvar::shell {

namespace {

std::optional<StoreFile> open_store(const std::optional<std::filesystem::path>& folder,
                                    const std::function<void(const ShellError&)>& report) {
    if (!folder) return std::nullopt;
    auto file = StoreFile::open(*folder / kStoreFileName);
    if (!file) {
        if (report) report(file.error());
        return std::nullopt;
    }
    return std::move(*file);
}

}  // namespace

ShellCore::ShellCore(std::string_view application_name, std::function<void(const ShellError&)> report)
    : ShellCore(std::nullopt, data_folder(application_name), std::move(report)) {
    store_ = open_store(frame_.data_folder_, report_);
    frame_.store_ = store();
}

ShellCore::ShellCore(std::optional<StoreFile> store, std::optional<std::filesystem::path> folder,
                     std::function<void(const ShellError&)> report)
    : store_(std::move(store)), report_(std::move(report)) {
    frame_.data_folder_ = std::move(folder);
    frame_.store_ = this->store();
}

void ShellCore::start(const AppCreator& creator, double now) {
    if (Store* s = store()) {
        if (const auto text = s->get(kGuiMemoryKey)) {
            // A memory text that does not read leaves the memory empty; the
            // next save replaces it.
            if (const auto loaded = ctx_.memory().load_text(*text); !loaded)
                std::fprintf(stderr, "GUI memory not restored: %s\n", loaded.error().message().c_str());
        }
    }
    CreationContext cc{ctx_, store(), frame_.data_folder_};
    app_ = creator(cc);
    last_save_ = now;
}

bool ShellCore::frame(gui::RawInput& raw, double now, gui::FullOutput& out) {
    app_->raw_input_hook(ctx_, raw);
    ctx_.run(
        raw,
        [&](gui::Context& ctx) {
            app_->logic(ctx, frame_);
            app_->update(ctx, frame_);
        },
        out);
    if (until_save(now) <= 0.0) {
        save();
        last_save_ = now;
    }
    const bool close = frame_.close_requested_;
    frame_.close_requested_ = false;
    return !close;
}

double ShellCore::until_save(double now) const {
    const double interval = app_ ? app_->auto_save_interval() : 30.0;
    return last_save_ + interval - now;
}

void ShellCore::save() {
    if (!app_) return;
    // Another instance may have flushed since: its entries are taken in
    // first, so the hook compares with what is on disk and only this
    // instance's own changes are written over it.
    bool readable = true;
    if (store_) {
        if (auto reread = store_->reread(); !reread) {
            readable = false;
            if (report_) report_(reread.error());
        }
    }
    app_->save(store());
    Store* s = store();
    if (s == nullptr) return;
    if (app_->persist_memory()) {
        if (auto text = ctx_.memory().save_text()) s->set(kGuiMemoryKey, *text);
    }
    // A file that could not be read is not written over.
    if (!readable) return;
    if (auto flushed = store_->flush(); !flushed && report_) report_(flushed.error());
}

void ShellCore::finish() {
    save();
    if (app_) app_->on_exit();
}

}  // namespace orrin::ulvar::shell
