/*
 * Keeps the dialog's wording as constant records and picks one for a language number. The two
 * Chinese forms are matched by enum value, the other translations by language code through a small
 * table, and whatever remains gets English. The records are built at compile time and live as long
 * as the program, so the returned references may be kept.
 */
#include "orrin/update/ui/texts.hpp"

#include <array>
#include <utility>

#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"

namespace orrin::update {
namespace {

namespace kit = ulvar::kit;

// The entries are positional and follow the member order of UpdateTexts, as in the other records.
// All are plain strings, so two swapped entries would still compile and show up as wrong labels.
// The twelfth is the sole text of the ready callout and must carry the whole instruction: save,
// quit, reopen.
constexpr UpdateTexts kEnglish{
    "Software Update",           "Automatically check for updates",
    "Check for updates",         "Checking…",
    "You are up to date",        "New version",
    "Download update",           "Downloading",
    "Show downloaded installer", "Install update",
    "Preparing installation…",   "Update ready. Save your work, quit the app normally, then reopen it.",
    "Update did not complete",
};

// Reads row by row, four entries to a line. The sixth says "can be updated to" where English has
// "New version"; once the file is downloaded, the version pill follows it directly.
constexpr UpdateTexts kChineseSimplified{
    "软件更新",           "自动检查更新", "检查更新",      "正在检查…",
    "已是最新版本",       "可更新到",     "下载更新",      "正在下载",
    "显示已下载的安装包", "安装更新",     "正在准备安装…", "更新已准备好。请保存工作，正常退出应用后再打开。",
    "更新未完成",
};

// Three entries to a line here. The wording differs from the simplified record, not just the
// characters: 軟體 against 软件, 程式 against 程序-style terms, so one cannot be converted into the other
// by script alone.
constexpr UpdateTexts kChineseTraditional{
    "軟體更新",   "自動檢查更新",  "檢查更新",
    "正在檢查…",  "已是最新版本",  "可更新至",
    "下載更新",   "正在下載",      "顯示已下載的安裝程式",
    "安裝更新",   "正在準備安裝…", "更新已準備就緒。請儲存工作，正常結束應用程式後重新開啟。",
    "更新未完成",
};

constexpr UpdateTexts kJapanese{
    "ソフトウェア更新",
    "更新を自動的に確認",
    "更新を確認",
    "確認中…",
    "最新バージョンです",
    "新しいバージョン",
    "更新をダウンロード",
    "ダウンロード中",
    "ダウンロード済みのファイルを表示",
    "更新をインストール",
    "インストールの準備中…",
    "更新の準備ができました。作業を保存し、アプリを終了して開き直してください。",
    "更新できませんでした",
};

constexpr UpdateTexts kKorean{
    "소프트웨어 업데이트",
    "자동으로 업데이트 확인",
    "업데이트 확인",
    "확인 중…",
    "최신 버전입니다",
    "새 버전",
    "업데이트 다운로드",
    "다운로드 중",
    "다운로드한 설치 파일 보기",
    "업데이트 설치",
    "설치 준비 중…",
    "업데이트가 준비되었습니다. 작업을 저장하고 앱을 종료한 후 다시 여세요.",
    "업데이트를 완료할 수 없습니다",
};

constexpr UpdateTexts kGerman{
    "Softwareupdate",
    "Automatisch nach Updates suchen",
    "Nach Updates suchen",
    "Suche läuft…",
    "Die Version ist aktuell",
    "Neue Version",
    "Update laden",
    "Download läuft",
    "Geladene Installationsdatei anzeigen",
    "Update installieren",
    "Installation wird vorbereitet…",
    "Update bereit. Arbeit speichern, App beenden und erneut öffnen.",
    "Update fehlgeschlagen",
};

// Uses the typographic apostrophe (’), which like the accents and the ellipsis takes several bytes
// in UTF-8.
constexpr UpdateTexts kFrench{
    "Mises à jour",
    "Rechercher automatiquement les mises à jour",
    "Rechercher une mise à jour",
    "Recherche en cours…",
    "Votre version est à jour",
    "Nouvelle version",
    "Télécharger la mise à jour",
    "Téléchargement",
    "Afficher le programme téléchargé",
    "Installer la mise à jour",
    "Préparation de l’installation…",
    "Mise à jour prête. Enregistrez votre travail, quittez puis rouvrez l’application.",
    "Échec de la mise à jour",
};

// Addresses the reader informally ("Guarda tu trabajo"), while French and Russian use the polite
// form; a changed line should keep to its record's form.
constexpr UpdateTexts kSpanish{
    "Actualizaciones",
    "Buscar actualizaciones automáticamente",
    "Buscar actualizaciones",
    "Buscando…",
    "La versión está actualizada",
    "Nueva versión",
    "Descargar actualización",
    "Descargando",
    "Mostrar el instalador descargado",
    "Instalar actualización",
    "Preparando la instalación…",
    "Actualización lista. Guarda tu trabajo, cierra la aplicación y vuelve a abrirla.",
    "No se pudo actualizar",
};

// The wording is Brazilian ("Baixar", "aplicativo") and serves whatever language has exactly the
// code "pt".
constexpr UpdateTexts kPortuguese{
    "Atualizações",
    "Verificar atualizações automaticamente",
    "Verificar atualizações",
    "Verificando…",
    "A versão está atualizada",
    "Nova versão",
    "Baixar atualização",
    "Baixando",
    "Mostrar o instalador baixado",
    "Instalar atualização",
    "Preparando a instalação…",
    "Atualização pronta. Salve seu trabalho, feche e reabra o aplicativo.",
    "Falha na atualização",
};

constexpr UpdateTexts kRussian{
    "Обновление программы",
    "Автоматически проверять обновления",
    "Проверить обновления",
    "Проверка…",
    "Установлена актуальная версия",
    "Новая версия",
    "Скачать обновление",
    "Загрузка",
    "Показать загруженный установщик",
    "Установить обновление",
    "Подготовка к установке…",
    "Обновление готово. Сохраните работу, закройте и снова откройте приложение.",
    "Не удалось обновить",
};
// The translated records by code, in the order they are matched.
constexpr std::array<std::pair<std::string_view, const UpdateTexts*>, 7> kByCode{{
    {"de", &kGerman},
    {"ja", &kJapanese},
    {"es", &kSpanish},
    {"fr", &kFrench},
    {"ko", &kKorean},
    {"pt", &kPortuguese},
    {"ru", &kRussian},
}};

}  // namespace

const UpdateTexts& update_texts_for(std::uint8_t language) {
    const kit::Language lang = kit::language_or_english(language);
    // The table has no Chinese entry, so without these two tests both forms would fall through to
    // English.
    if (lang == kit::Language::ChineseSimplified) return kChineseSimplified;
    if (lang == kit::Language::ChineseTraditional) return kChineseTraditional;
    const std::string_view code = kit::language_code(lang);
    // The codes are distinct, so at most one entry matches: "ja" fails on the first and returns
    // the Japanese record from the second.
    for (const auto& [c, texts] : kByCode) {
        if (c == code) return *texts;
    }
    // Reached by English itself and by a language whose code is not in the table.
    return kEnglish;
}

// The language is asked for on each call and not cached here, so a change shows the next time the
// texts are fetched.
const UpdateTexts& update_texts(ulvar::gui::Context& ctx) { return update_texts_for(kit::active_kit_language(ctx)); }

}  // namespace orrin::update
