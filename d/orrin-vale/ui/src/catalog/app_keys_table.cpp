// The application's texts under dotted keys, one row a line: key, English,
// Simplified Chinese. "file.export_vst3" is kept for its translation though
// no control of the application uses it.
#include "catalog/tables.hpp"

namespace orrin::vale::ui::catalog_tables {

namespace {

// One row keeps a key and both of its wordings side by side, so a text cannot be added in one
// language and forgotten in the other, and the two catalog tables are cut from these rows by
// column below. The members are views of string literals, which last for the whole run, so copying
// a row or an entry never copies text. The row count is tied to kAppKeyCount by the static_assert
// after the table: adding or removing a row means changing that constant in catalog.hpp by the
// same amount, or the build stops.
struct AppKeyRow {
    // The same view goes into both tables, so a lookup finds the same key whichever language is
    // active. The dot is just part of the string and nothing here splits on it. Renaming a key
    // breaks the match with every caller that still passes the old one.
    std::string_view key;
    // Not plain ASCII: several texts end in a one-character ellipsis, so in UTF-8 "Open…" has five
    // characters but a size() of 7. Count wordings need a singular and a plural row, such as
    // "{count} effect · stereo" under effects.serial_one and "{count} effects · stereo" under
    // effects.serial_count.
    std::string_view english;
    // A name in braces has to be spelled exactly as in the English text, since one set of named
    // values fills either wording: "Host: {rate} Hz" pairs with "宿主：{rate} Hz". The singular and
    // plural rows for effects hold the same Chinese text twice, because the noun does not change
    // with the number.
    std::string_view chinese;
};

// clang-format off
constexpr AppKeyRow kRows[]{
    {"graph.parameter_target", "Parameter target…", "参数目标…"},
    {"menu.file", "File", "文件"},
    {"menu.edit", "Edit", "编辑"},
    {"menu.sound", "Sound", "音色"},
    {"menu.design", "Design", "设计"},
    {"menu.perform", "Perform", "演奏"},
    {"menu.view", "View", "视图"},
    {"menu.help", "Help", "帮助"},
    {"file.open", "Open…", "打开…"},
    {"file.save", "Save", "保存"},
    {"file.save_as", "Save as…", "另存为…"},
    {"file.preview_export", "Preview export", "试听导出"},
    {"file.export_preview", "Export 4 s preview…", "导出 4 秒试听…"},
    {"file.export_vst3", "Export VST3 plugin…", "导出 VST3 插件…"},
    {"edit.undo", "Undo", "撤销"},
    {"edit.redo", "Redo", "重做"},
    {"sound.create", "Create sound", "创建音色"},
    {"sound.save_changes", "Save changes to the current sound?", "保存当前音色的更改？"},
    {"sound.discard", "Discard", "放弃更改"},
    {"sound.keep_editing", "Keep editing", "继续编辑"},
    {"sound.library", "My sounds…", "我的音色…"},
    {"sound.factory_library", "Factory library", "出厂音色库"},
    {"sound.factory_sounds", "Factory sounds", "出厂音色"},
    {"design.connections", "Connections", "连线"},
    {"design.sources", "Source banks", "音源库"},
    {"design.tuning", "Tuning", "调律"},
    {"design.modulations", "Modulations", "调制"},
    {"design.variations", "Variations", "变体"},
    {"design.control_response", "Control response", "控制响应"},
    {"design.accurate", "Accurate", "精确"},
    {"design.original", "Original response", "原始响应"},
    {"design.accurate_help", "Small parameter adjustments reach the sound reliably.", "细微的参数调整也能准确反映在声音中。"},
    {"design.original_help", "Preserves the control transitions of older saved sounds.", "保留旧音色的控制变化方式。"},
    {"design.render_quality", "Render quality", "渲染质量"},
    {"perform.voice", "Voice & performance", "声部与演奏"},
    {"perform.clock", "Tempo & clock", "速度与时钟"},
    {"perform.performances", "Performances", "演奏记录"},
    {"view.graph", "Graph", "模块图"},
    {"view.signals", "Live signals", "实时信号"},
    {"view.document", "Patch JSON (Advanced)", "音色 JSON（高级）"},
    {"view.json_hint", "Inspect the validated JSON representation of the current patch and source banks.", "查看当前音色与音源库的校验 JSON 数据结构。"},
    {"view.json_refresh", "Refresh JSON", "刷新 JSON"},
    {"view.json_apply", "Apply JSON", "应用 JSON"},
    {"dialog.unsaved_title", "Unsaved sound", "未保存的音色"},
    {"dialog.unsaved_body", "Save your sound before closing, or discard the unsaved changes.", "关闭前是否保存当前音色，或放弃未保存的更改？"},
    {"dialog.discard_close", "Discard and close", "放弃并关闭"},
    {"midi.title", "MIDI / MPE input", "MIDI / MPE 输入"},
    {"settings.open", "Settings…", "设置…"},
    {"settings.title", "Settings", "设置"},
    {"settings.appearance", "Appearance", "外观"},
    {"settings.language", "Language", "语言"},
    {"settings.language_hint", "Choose your interface language.", "选择界面语言。"},
    {"about.open", "About Orrin Vale…", "关于 Orrin Vale…"},
    {"about.title", "About Orrin Vale", "关于 Orrin Vale"},
    {"about.description", "Build and play expressive modular sounds.", "构建和演奏富有表现力的模块化音色。"},
    {"about.company", "Made by Brenik Software", "由 Brenik Software 制作"},
    {"about.version", "Version {version}", "版本 {version}"},
    {"audio.start", "Start audio", "启动音频"},
    {"audio.stop", "Stop audio", "停止音频"},
    {"audio.running_help", "Keep audio running while editing modules, connections and output effects. Changes apply automatically.", "音频运行时也可以编辑模块、连线和输出效果，修改会自动生效。"},
    {"audio.panic", "All sound off", "停止所有声音"},
    {"audio.audition", "Hold to audition C4", "按住试听 C4"},
    {"sound.unsaved", "Unsaved changes", "有未保存的更改"},
    {"sound.unchanged", "Unchanged", "未更改"},
    {"sound.choose", "Choose sound", "选择音色"},
    {"sound.choose_compact", "Choose", "选择"},
    {"sound.save", "Save sound", "保存音色"},
    {"sound.save_compact", "Save", "保存"},
    {"sound.import", "Import sound…", "导入音色…"},
    {"host.parameters", "Parameters", "参数"},
    {"host.automation", "Host automation", "宿主自动化"},
    {"host.rate", "Host: {rate} Hz", "宿主：{rate} Hz"},
    {"host.rate_unavailable", "Host rate unavailable", "宿主采样率不可用"},
    {"host.reload", "Reload", "重新载入"},
    {"host.reload_help", "Reload the actual host state and reset local history", "重新载入宿主的实际状态并重置本地编辑历史"},
    {"host.actions_help", "Right-click for host actions and diagnostics.", "右键查看宿主操作和诊断信息。"},
    {"host.stop_unconfirmed", "Observation stop is unconfirmed.", "尚未确认停止信号监测。"},
    {"host.stop_unconfirmed_help", "The processor has not confirmed stopping the earlier observation. A timeout does not confirm a stop.", "处理器尚未确认停止先前的信号监测，超时不代表已停止。"},
    {"host.loading", "Loading the host circuit…", "正在载入宿主音色…"},
    {"effects.serial_one", "{count} effect · stereo", "{count} 个效果 · 立体声"},
    {"effects.serial_count", "{count} effects · stereo", "{count} 个效果 · 立体声"},
    {"effects.custom_one", "{count} effect · custom routing", "{count} 个效果 · 自定义路由"},
    {"effects.custom_count", "{count} effects · custom routing", "{count} 个效果 · 自定义路由"},
    {"effects.connections_help", "Existing stereo connections are preserved.", "保留现有的立体声连接。"},
    {"graph.add", "Add module", "添加模块"},
    {"graph.need_sample", "import a sample first", "需先导入采样"},
    {"graph.need_wavetable", "import a wavetable first", "需先导入波表"},
    {"graph.need_spectrum", "import a spectrum first", "需先导入频谱"},
    {"graph.output_exists", "already in patch", "音色中已存在"},
    {"graph.unavailable", "unavailable", "不可用"},
    {"graph.fit", "Fit", "适合窗口"},
    {"graph.arrange", "Arrange", "自动排列"},
    {"graph.zoom", "Zoom", "缩放"},
    {"graph.zoom_help", "Ctrl-scroll over the graph to zoom. Fit brings the modules into view.", "在图上按住 Ctrl 滚动可缩放；“适合窗口”会显示所有模块。"},
    {"effects.title", "Output effects", "输出效果"},
    {"effects.add", "Add effect", "添加效果"},
    {"scope.output", "Output monitor", "输出监测"},
    {"scope.stopped", "Audio stopped", "音频已停止"},
    {"scope.waiting", "Waiting for audio", "等待音频"},
    {"scope.stale", "No new audio", "暂无新音频"},
};
// clang-format on
static_assert(std::size(kRows) == kAppKeyCount);

// Cuts one language out of the rows. The argument is a pointer to a member of AppKeyRow, so one
// function serves both wordings: with &AppKeyRow::chinese, row 1 becomes {"menu.file", "文件"}, and
// with &AppKeyRow::english it becomes {"menu.file", "File"}.
constexpr std::array<ulvar::kit::CatalogEntry, kAppKeyCount> column(std::string_view AppKeyRow::*text) {
    // Value-initialised, then overwritten in full, because the loop runs over the array's own
    // length.
    std::array<ulvar::kit::CatalogEntry, kAppKeyCount> entries{};
    // The bound is kAppKeyCount and not the size of kRows; the static_assert above makes the two
    // equal, which keeps the index inside both arrays. Row order is kept, so entry i has the same
    // key in either table.
    for (std::size_t i = 0; i < kAppKeyCount; ++i) entries[i] = {kRows[i].key, kRows[i].*text};
    return entries;
}

}  // namespace

// The extern declaration in tables.hpp gives this const array external linkage; without that
// header it would be private to this source file and the catalog records could not link to it. The
// rows and column are both constexpr, so the table can be computed at compile time and needs no
// start-up code.
const std::array<ulvar::kit::CatalogEntry, kAppKeyCount> APP_KEY_ENGLISH = column(&AppKeyRow::english);
// Built from the same rows as the English table, so both have equal length and identical keys and
// differ only in the text.
const std::array<ulvar::kit::CatalogEntry, kAppKeyCount> APP_KEY_CHINESE = column(&AppKeyRow::chinese);

}  // namespace orrin::vale::ui::catalog_tables
