// The dialog's texts per kit language.
#include "orrin/update/ui/texts.hpp"

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"

namespace orrin::update {
namespace {

namespace kit = ulvar::kit;

// Checks four texts word for word in each of the eleven language records, then makes sure that no
// text of a record is blank.
TEST(UpdateTexts, OneCompleteRecordPerLanguage) {
    // Values 10 and 0 expect the same English texts, while 1 to 9 each expect a translation of
    // their own.
    const struct {
        std::uint8_t language;
        std::string_view title, checking, up_to_date, incomplete;
    } cases[] = {
        {10, "Software Update", "Checking…", "You are up to date", "Update did not complete"},
        {0, "Software Update", "Checking…", "You are up to date", "Update did not complete"},
        {1, "软件更新", "正在检查…", "已是最新版本", "更新未完成"},
        {2, "軟體更新", "正在檢查…", "已是最新版本", "更新未完成"},
        {3, "ソフトウェア更新", "確認中…", "最新バージョンです", "更新できませんでした"},
        {4, "소프트웨어 업데이트", "확인 중…", "최신 버전입니다", "업데이트를 완료할 수 없습니다"},
        {5, "Softwareupdate", "Suche läuft…", "Die Version ist aktuell", "Update fehlgeschlagen"},
        {6, "Mises à jour", "Recherche en cours…", "Votre version est à jour", "Échec de la mise à jour"},
        {7, "Actualizaciones", "Buscando…", "La versión está actualizada", "No se pudo actualizar"},
        {8, "Atualizações", "Verificando…", "A versão está atualizada", "Falha na atualização"},
        {9, "Обновление программы", "Проверка…", "Установлена актуальная версия", "Не удалось обновить"},
    };
    for (const auto& c : cases) {
        // The cast makes a failure print the language as a number; a std::uint8_t would be
        // streamed as a character.
        SCOPED_TRACE(int(c.language));
        const UpdateTexts& t = update_texts_for(c.language);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.checking, c.checking);
        EXPECT_EQ(t.up_to_date, c.up_to_date);
        EXPECT_EQ(t.incomplete, c.incomplete);
        // Nine of these thirteen fields have no expected text above, so a translation left blank
        // in one of them is caught only here.
        for (std::string_view field :
             {t.title, t.automatic_label, t.check, t.checking, t.up_to_date, t.new_version, t.download, t.downloading,
              t.show_installer, t.install, t.preparing, t.ready, t.incomplete}) {
            EXPECT_FALSE(field.empty());
        }
    }
    EXPECT_EQ(update_texts_for(6).preparing, "Préparation de l’installation…");
    EXPECT_EQ(update_texts_for(0).ready, "Update ready. Save your work, quit the app normally, then reopen it.");
}

TEST(UpdateTexts, FollowTheKitLanguageOfTheContext) {
    ulvar::gui::testing::Harness h;
    // Read after run_frame has returned, so the title must view storage that outlives the frame.
    std::string_view title;
    h.run_frame([&](ulvar::gui::Context& ctx) { title = update_texts(ctx).title; });
    EXPECT_EQ(title, "Software Update");
    // The language is set in one frame and read in the next, which shows that the context keeps it
    // between frames. The first frame set none and got English.
    h.run_frame([&](ulvar::gui::Context& ctx) { kit::set_kit_language(ctx, kit::Language::ChineseSimplified); });
    h.run_frame([&](ulvar::gui::Context& ctx) { title = update_texts(ctx).title; });
    EXPECT_EQ(title, "软件更新");
}

}  // namespace
}  // namespace orrin::update
