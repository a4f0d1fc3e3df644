/*
 * Holds the fixed wording of the dialogs in ten languages and picks one table by language number.
 * Each table is filled by position, so the strings have no keys: the same place in every table has
 * to carry the same message. Callers come in through dialog_texts, which asks the context for the
 * active language and hands its number to dialog_texts_for, where a number outside the list leads
 * to English. The tables are compile-time constants, so a returned reference stays valid for the
 * whole run and nothing has to be loaded first.
 */
#include "orrin/ulvar/kit/dialogs/texts.hpp"

#include "orrin/ulvar/kit/dialogs/release_settings.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"

namespace orrin::ulvar::kit {

namespace {

// clang-format off
constexpr DialogTexts kEnglish{{
    "Close", "Cancel", "Confirm", "Save", "Discard", "Copy", "Copied", "Retry", "Clear", "Search…",
    "No matching results", "Open Folder", "Reveal Logs", "Don’t ask again", "About {product}", "Version", "Build",
    "Platform", "Official Direct Release", "Copy Info", "Notices", "Shortcuts", "Website", "Privacy Policy", kMakerLine,
    "Save changes before closing {product}?", "Save changes before opening another file?",
    "Save changes before starting a new document?", "Save changes before switching to “{target}”?",
    "Your edits will be permanently lost if you continue without saving.",
    "This workspace has unsaved edits. Continuing will discard them permanently.",
    "Save & Close", "Save & Continue", "Save As…", "Discard Changes", "Keep Editing", "Saving changes…", "Unsaved",
    "RECENT", "Clear", "Try Sample", "Start Blank", "Show on launch",
    "Drop files anywhere on the workspace to open directly.", "Keyboard Shortcuts",
    "Quick reference for transport, editing, and navigation", "Filter shortcuts or keys…",
    "No shortcuts match “{query}”.", "Elapsed", "Cancelling…", "Working…", "Open-Source & Third-Party Notices",
    "Licenses and attributions included with this software", "Filter licenses or libraries…", "Copy Notices",
    "Please enter a name.", "Maximum length is {max} characters.", "Delete permanently?", "Delete",
    "Replace existing item?", "Replace", "Reset to defaults?", "Reset", "Clear current content?", "Clear",
    "Type “{token}” to confirm", "Something went wrong", "Technical Details", "Copy Diagnostics",
}};

// All tables list 69 strings in the same order, with the shared kMakerLine as the 25th. Leaving
// one out would shift every later message by one place, for instance putting a button label where
// a question belongs, so a new message has to go into the same place in all ten. The names in
// braces stay in English: {product} stands in the 15th and 26th strings, {target} in the 29th,
// {query} in the 48th, {max} in the 57th and {token} in the 66th.
constexpr DialogTexts kChineseSimplified{{
    "关闭", "取消", "确认", "保存", "放弃", "复制", "已复制", "重试", "清除", "搜索…",
    "没有匹配的结果", "打开文件夹", "显示日志", "不再询问", "关于 {product}", "版本", "构建",
    "平台", "官方直接发行版", "复制信息", "声明", "快捷键", "网站", "隐私政策", kMakerLine,
    "关闭 {product} 前保存更改吗？", "打开其他文件前保存更改吗？",
    "新建文档前保存更改吗？", "切换到“{target}”前保存更改吗？",
    "如果不保存就继续，您的编辑将永久丢失。",
    "此工作区有未保存的编辑。继续将永久丢弃它们。",
    "保存并关闭", "保存并继续", "另存为…", "放弃更改", "继续编辑", "正在保存更改…", "未保存",
    "最近", "清除", "试用示例", "从空白开始", "启动时显示",
    "将文件拖放到工作区的任意位置即可直接打开。", "键盘快捷键",
    "走带、编辑和导航的快速参考", "筛选快捷键或按键…",
    "没有与“{query}”匹配的快捷键。", "已用时间", "正在取消…", "正在处理…", "开源与第三方声明",
    "本软件包含的许可证和署名", "筛选许可证或库…", "复制声明",
    "请输入名称。", "最大长度为 {max} 个字符。", "永久删除吗？", "删除",
    "替换现有项目吗？", "替换", "恢复默认设置吗？", "重置", "清除当前内容吗？", "清除",
    "输入“{token}”以确认", "出现问题", "技术详情", "复制诊断信息",
}};

// This is separate wording, not the simplified table in other characters, so converting one into
// the other character by character would give wrong text. Saving is 儲存 here and 保存 there, and 文件
// means a document here but a file there. The quotation marks differ as well: inserted names stand
// in 「」 here and in curly quotes in the simplified table.
constexpr DialogTexts kChineseTraditional{{
    "關閉", "取消", "確認", "儲存", "捨棄", "複製", "已複製", "重試", "清除", "搜尋…",
    "沒有相符的結果", "開啟資料夾", "顯示記錄", "不再詢問", "關於 {product}", "版本", "組建",
    "平台", "官方直接發行版", "複製資訊", "聲明", "快速鍵", "網站", "隱私權政策", kMakerLine,
    "關閉 {product} 前要儲存變更嗎？", "開啟其他檔案前要儲存變更嗎？",
    "建立新文件前要儲存變更嗎？", "切換到「{target}」前要儲存變更嗎？",
    "如果不儲存就繼續，您的編輯將永久遺失。",
    "此工作區有未儲存的編輯。繼續將永久捨棄它們。",
    "儲存並關閉", "儲存並繼續", "另存新檔…", "捨棄變更", "繼續編輯", "正在儲存變更…", "未儲存",
    "最近", "清除", "試用範例", "從空白開始", "啟動時顯示",
    "將檔案拖放到工作區的任何位置即可直接開啟。", "鍵盤快速鍵",
    "走帶、編輯與導覽的快速參考", "篩選快速鍵或按鍵…",
    "沒有與「{query}」相符的快速鍵。", "經過時間", "正在取消…", "處理中…", "開放原始碼與第三方聲明",
    "本軟體包含的授權與出處", "篩選授權或程式庫…", "複製聲明",
    "請輸入名稱。", "長度上限為 {max} 個字元。", "要永久刪除嗎？", "刪除",
    "要取代現有項目嗎？", "取代", "要還原為預設值嗎？", "重設", "要清除目前內容嗎？", "清除",
    "輸入「{token}」以確認", "發生錯誤", "技術詳細資料", "複製診斷資訊",
}};

// Word order differs from English, so placeholders move within the sentence: {product} opens the
// about title here and ends it in English. That works because each message is one whole template;
// code that joined a fixed prefix to a name would break these strings. Several labels are much
// longer than their English counterparts, such as コピーしました for "Copied", so a layout should not be
// measured against English alone.
constexpr DialogTexts kJapanese{{
    "閉じる", "キャンセル", "確認", "保存", "破棄", "コピー", "コピーしました", "再試行", "クリア", "検索…",
    "一致する結果はありません", "フォルダを開く", "ログを表示", "今後確認しない", "{product} について", "バージョン",
    "ビルド", "プラットフォーム", "公式直接配布版", "情報をコピー", "表示事項", "ショートカット", "ウェブサイト",
    "プライバシーポリシー", kMakerLine,
    "{product} を閉じる前に変更を保存しますか？", "別のファイルを開く前に変更を保存しますか？",
    "新しいドキュメントを作成する前に変更を保存しますか？", "「{target}」に切り替える前に変更を保存しますか？",
    "保存せずに続けると、編集内容は完全に失われます。",
    "このワークスペースには保存されていない編集があります。続けるとそれらは完全に破棄されます。",
    "保存して閉じる", "保存して続ける", "名前を付けて保存…", "変更を破棄", "編集を続ける", "変更を保存しています…",
    "未保存", "最近", "クリア", "サンプルを試す", "空白から始める", "起動時に表示",
    "ワークスペースの任意の場所にファイルをドロップすると直接開きます。", "キーボードショートカット",
    "トランスポート、編集、ナビゲーションのクイックリファレンス", "ショートカットやキーを絞り込む…",
    "「{query}」に一致するショートカットはありません。", "経過時間", "キャンセルしています…", "処理中…",
    "オープンソースとサードパーティの表示事項", "このソフトウェアに含まれるライセンスと帰属表示",
    "ライセンスやライブラリを絞り込む…", "表示事項をコピー",
    "名前を入力してください。", "最大長は {max} 文字です。", "完全に削除しますか？", "削除",
    "既存の項目を置き換えますか？", "置き換え", "初期設定に戻しますか？", "リセット", "現在の内容をクリアしますか？",
    "クリア", "確認するには「{token}」と入力してください", "問題が発生しました", "技術的な詳細", "診断情報をコピー",
}};

// The form of a Korean particle depends on whether the word before it ends in a consonant, and the
// inserted name is not known here. The strings therefore write both forms, as in 을(를) after
// {product}, (으)로 after {target} and 와(과) after {query}. These round brackets are part of the
// visible text and are not placeholders. In the length message 자 follows {max} directly, which is
// fine because the closing brace already ends the name.
constexpr DialogTexts kKorean{{
    "닫기", "취소", "확인", "저장", "버리기", "복사", "복사됨", "다시 시도", "지우기", "검색…",
    "일치하는 결과 없음", "폴더 열기", "로그 표시", "다시 묻지 않기", "{product} 정보", "버전", "빌드",
    "플랫폼", "공식 직접 배포판", "정보 복사", "고지 사항", "단축키", "웹사이트", "개인정보 처리방침", kMakerLine,
    "{product}을(를) 닫기 전에 변경 사항을 저장할까요?", "다른 파일을 열기 전에 변경 사항을 저장할까요?",
    "새 문서를 시작하기 전에 변경 사항을 저장할까요?", "“{target}”(으)로 전환하기 전에 변경 사항을 저장할까요?",
    "저장하지 않고 계속하면 편집 내용이 영구적으로 사라집니다.",
    "이 작업 공간에 저장하지 않은 편집이 있습니다. 계속하면 영구적으로 버려집니다.",
    "저장 후 닫기", "저장 후 계속", "다른 이름으로 저장…", "변경 사항 버리기", "계속 편집", "변경 사항 저장 중…",
    "저장 안 됨", "최근", "지우기", "샘플 사용해 보기", "빈 문서로 시작", "시작할 때 표시",
    "작업 공간 아무 곳에나 파일을 놓으면 바로 열립니다.", "키보드 단축키",
    "트랜스포트, 편집, 탐색 빠른 참조", "단축키 또는 키 필터…",
    "“{query}”와(과) 일치하는 단축키가 없습니다.", "경과 시간", "취소 중…", "작업 중…",
    "오픈 소스 및 타사 고지 사항", "이 소프트웨어에 포함된 라이선스 및 저작자 표시", "라이선스 또는 라이브러리 필터…",
    "고지 사항 복사", "이름을 입력하세요.", "최대 길이는 {max}자입니다.", "영구적으로 삭제할까요?", "삭제",
    "기존 항목을 바꿀까요?", "바꾸기", "기본값으로 재설정할까요?", "재설정", "현재 내용을 지울까요?", "지우기",
    "확인하려면 “{token}”을(를) 입력하세요", "문제가 발생했습니다", "기술 세부 정보", "진단 정보 복사",
}};

// Inserted names stand between „ and “. The closing mark is the same character that opens a
// quotation in the English table, so it looks reversed but is correct German, and an editor that
// evens out quotes would damage it. The text addresses the user formally with Sie. The short label
// for shortcuts and the title of that dialog are both Tastenkürzel, where English has two
// different strings, so the two must not be told apart by comparing text.
constexpr DialogTexts kGerman{{
    "Schließen", "Abbrechen", "Bestätigen", "Speichern", "Verwerfen", "Kopieren", "Kopiert", "Erneut versuchen",
    "Leeren", "Suchen…", "Keine passenden Ergebnisse", "Ordner öffnen", "Protokolle zeigen", "Nicht mehr fragen",
    "Über {product}", "Version", "Build", "Plattform", "Offizielle Direktversion", "Infos kopieren", "Hinweise",
    "Tastenkürzel", "Website", "Datenschutzerklärung", kMakerLine,
    "Änderungen vor dem Schließen von {product} speichern?", "Änderungen vor dem Öffnen einer anderen Datei speichern?",
    "Änderungen vor dem Anlegen eines neuen Dokuments speichern?",
    "Änderungen vor dem Wechsel zu „{target}“ speichern?",
    "Ihre Bearbeitungen gehen endgültig verloren, wenn Sie ohne Speichern fortfahren.",
    "Dieser Arbeitsbereich hat ungespeicherte Bearbeitungen. Wenn Sie fortfahren, werden sie endgültig verworfen.",
    "Speichern & schließen", "Speichern & fortfahren", "Speichern unter…", "Änderungen verwerfen",
    "Weiter bearbeiten", "Änderungen werden gespeichert…", "Nicht gespeichert", "ZULETZT", "Leeren",
    "Beispiel ausprobieren", "Leer beginnen", "Beim Start zeigen",
    "Dateien irgendwo auf dem Arbeitsbereich ablegen, um sie direkt zu öffnen.", "Tastenkürzel",
    "Kurzübersicht für Transport, Bearbeitung und Navigation", "Kürzel oder Tasten filtern…",
    "Keine Kürzel passen zu „{query}“.", "Vergangen", "Wird abgebrochen…", "Wird bearbeitet…",
    "Open-Source- und Drittanbieter-Hinweise", "Lizenzen und Quellenangaben, die dieser Software beiliegen",
    "Lizenzen oder Bibliotheken filtern…", "Hinweise kopieren", "Bitte einen Namen eingeben.",
    "Die maximale Länge beträgt {max} Zeichen.", "Endgültig löschen?", "Löschen", "Vorhandenes Element ersetzen?",
    "Ersetzen", "Auf Standardwerte zurücksetzen?", "Zurücksetzen", "Aktuellen Inhalt leeren?", "Leeren",
    "Zum Bestätigen „{token}“ eingeben", "Etwas ist schiefgelaufen", "Technische Details", "Diagnose kopieren",
}};

// French puts a space before a question mark and inside « », and those spaces are part of the
// strings; trimming them to match the English pattern would be a typographic error. The
// apostrophes are the curly ’, so a search for the straight one finds nothing here. Messages to
// the user keep the formal vous, as in Veuillez saisir, while the buttons use the infinitive.
constexpr DialogTexts kFrench{{
    "Fermer", "Annuler", "Confirmer", "Enregistrer", "Abandonner", "Copier", "Copié", "Réessayer", "Effacer",
    "Rechercher…", "Aucun résultat correspondant", "Ouvrir le dossier", "Afficher les journaux", "Ne plus demander",
    "À propos de {product}", "Version", "Build", "Plateforme", "Version officielle directe", "Copier les infos",
    "Mentions", "Raccourcis", "Site web", "Politique de confidentialité", kMakerLine,
    "Enregistrer les modifications avant de fermer {product} ?",
    "Enregistrer les modifications avant d’ouvrir un autre fichier ?",
    "Enregistrer les modifications avant de créer un nouveau document ?",
    "Enregistrer les modifications avant de passer à « {target} » ?",
    "Vos modifications seront définitivement perdues si vous continuez sans enregistrer.",
    "Cet espace de travail contient des modifications non enregistrées. Continuer les supprimera définitivement.",
    "Enregistrer et fermer", "Enregistrer et continuer", "Enregistrer sous…", "Abandonner les modifications",
    "Continuer l’édition", "Enregistrement des modifications…", "Non enregistré", "RÉCENTS", "Effacer",
    "Essayer un exemple", "Commencer à vide", "Afficher au lancement",
    "Déposez des fichiers n’importe où dans l’espace de travail pour les ouvrir directement.",
    "Raccourcis clavier", "Aide-mémoire du transport, de l’édition et de la navigation",
    "Filtrer les raccourcis ou les touches…", "Aucun raccourci ne correspond à « {query} ».", "Écoulé",
    "Annulation…", "Traitement…", "Mentions open source et tierces",
    "Licences et attributions incluses avec ce logiciel", "Filtrer les licences ou les bibliothèques…",
    "Copier les mentions", "Veuillez saisir un nom.", "La longueur maximale est de {max} caractères.",
    "Supprimer définitivement ?", "Supprimer", "Remplacer l’élément existant ?", "Remplacer",
    "Rétablir les valeurs par défaut ?", "Réinitialiser", "Effacer le contenu actuel ?", "Effacer",
    "Saisissez « {token} » pour confirmer", "Un problème est survenu", "Détails techniques",
    "Copier les diagnostics",
}};

// Each of the eight questions opens with ¿ as well as closing with ?, so both marks have to be
// kept when one is reworded. The « » quotes take no inner spaces here, unlike in the French table.
// Sentences address the user informally, as in Tus ediciones and Introduce un nombre, while
// buttons such as Guardar stay in the infinitive; new strings should keep to that split.
constexpr DialogTexts kSpanish{{
    "Cerrar", "Cancelar", "Confirmar", "Guardar", "Descartar", "Copiar", "Copiado", "Reintentar", "Borrar",
    "Buscar…", "No hay resultados coincidentes", "Abrir carpeta", "Mostrar registros", "No volver a preguntar",
    "Acerca de {product}", "Versión", "Compilación", "Plataforma", "Versión oficial directa", "Copiar información",
    "Avisos", "Atajos", "Sitio web", "Política de privacidad", kMakerLine,
    "¿Guardar los cambios antes de cerrar {product}?", "¿Guardar los cambios antes de abrir otro archivo?",
    "¿Guardar los cambios antes de empezar un documento nuevo?",
    "¿Guardar los cambios antes de cambiar a «{target}»?",
    "Tus ediciones se perderán para siempre si continúas sin guardar.",
    "Este espacio de trabajo tiene ediciones sin guardar. Si continúas, se descartarán para siempre.",
    "Guardar y cerrar", "Guardar y continuar", "Guardar como…", "Descartar cambios", "Seguir editando",
    "Guardando cambios…", "Sin guardar", "RECIENTES", "Borrar", "Probar ejemplo", "Empezar en blanco",
    "Mostrar al iniciar", "Suelta archivos en cualquier lugar del espacio de trabajo para abrirlos directamente.",
    "Atajos de teclado", "Referencia rápida de transporte, edición y navegación", "Filtrar atajos o teclas…",
    "Ningún atajo coincide con «{query}».", "Transcurrido", "Cancelando…", "Procesando…",
    "Avisos de código abierto y de terceros", "Licencias y atribuciones incluidas con este software",
    "Filtrar licencias o bibliotecas…", "Copiar avisos", "Introduce un nombre.",
    "La longitud máxima es de {max} caracteres.", "¿Eliminar para siempre?", "Eliminar",
    "¿Reemplazar el elemento existente?", "Reemplazar", "¿Restablecer los valores predeterminados?", "Restablecer",
    "¿Borrar el contenido actual?", "Borrar", "Escribe «{token}» para confirmar", "Algo salió mal",
    "Detalles técnicos", "Copiar diagnóstico",
}};

// The wording is Brazilian, as Salvar, arquivo and Excluir show, although the language has no
// regional variant in this list. The article o is written before {product} in both strings that
// use it, so the product name is treated as masculine whatever is inserted. Much of the text
// resembles the Spanish table, but the questions carry no opening mark and the quotes are curly.
constexpr DialogTexts kPortuguese{{
    "Fechar", "Cancelar", "Confirmar", "Salvar", "Descartar", "Copiar", "Copiado", "Tentar novamente", "Limpar",
    "Pesquisar…", "Nenhum resultado correspondente", "Abrir pasta", "Mostrar registros", "Não perguntar novamente",
    "Sobre o {product}", "Versão", "Compilação", "Plataforma", "Versão oficial direta", "Copiar informações",
    "Avisos", "Atalhos", "Site", "Política de privacidade", kMakerLine,
    "Salvar as alterações antes de fechar o {product}?", "Salvar as alterações antes de abrir outro arquivo?",
    "Salvar as alterações antes de iniciar um novo documento?",
    "Salvar as alterações antes de mudar para “{target}”?",
    "Suas edições serão perdidas para sempre se você continuar sem salvar.",
    "Este espaço de trabalho tem edições não salvas. Continuar irá descartá-las para sempre.",
    "Salvar e fechar", "Salvar e continuar", "Salvar como…", "Descartar alterações", "Continuar editando",
    "Salvando alterações…", "Não salvo", "RECENTES", "Limpar", "Experimentar exemplo", "Começar em branco",
    "Mostrar ao iniciar", "Solte arquivos em qualquer lugar do espaço de trabalho para abri-los diretamente.",
    "Atalhos de teclado", "Referência rápida de transporte, edição e navegação", "Filtrar atalhos ou teclas…",
    "Nenhum atalho corresponde a “{query}”.", "Decorrido", "Cancelando…", "Processando…",
    "Avisos de código aberto e de terceiros", "Licenças e atribuições incluídas neste software",
    "Filtrar licenças ou bibliotecas…", "Copiar avisos", "Digite um nome.",
    "O comprimento máximo é de {max} caracteres.", "Excluir para sempre?", "Excluir", "Substituir o item existente?",
    "Substituir", "Restaurar os padrões?", "Redefinir", "Limpar o conteúdo atual?", "Limpar",
    "Digite “{token}” para confirmar", "Algo deu errado", "Detalhes técnicos", "Copiar diagnóstico",
}};

// Names are inserted exactly as given, without the case ending that Russian grammar might call
// for, so the strings keep {target} and {query} inside « » where an unchanged name reads
// naturally. The label for "Cancel" and the progress text for "Cancelling…" differ only by the
// final ellipsis, so dropping that character would make the two look the same. The user is
// addressed with the polite plural.
constexpr DialogTexts kRussian{{
    "Закрыть", "Отмена", "Подтвердить", "Сохранить", "Отбросить", "Копировать", "Скопировано", "Повторить",
    "Очистить", "Поиск…", "Нет совпадений", "Открыть папку", "Показать журналы", "Больше не спрашивать",
    "О программе {product}", "Версия", "Сборка", "Платформа", "Официальный прямой выпуск", "Копировать сведения",
    "Уведомления", "Сочетания клавиш", "Сайт", "Политика конфиденциальности", kMakerLine,
    "Сохранить изменения перед закрытием {product}?", "Сохранить изменения перед открытием другого файла?",
    "Сохранить изменения перед созданием нового документа?",
    "Сохранить изменения перед переходом к «{target}»?",
    "Если продолжить без сохранения, ваши правки будут безвозвратно потеряны.",
    "В этом рабочем пространстве есть несохранённые правки. Если продолжить, они будут безвозвратно отброшены.",
    "Сохранить и закрыть", "Сохранить и продолжить", "Сохранить как…", "Отбросить изменения",
    "Продолжить правку", "Сохранение изменений…", "Не сохранено", "НЕДАВНИЕ", "Очистить", "Открыть пример",
    "Начать с нуля", "Показывать при запуске",
    "Перетащите файлы в любое место рабочего пространства, чтобы сразу открыть их.", "Сочетания клавиш",
    "Краткий справочник по транспорту, правке и навигации", "Фильтр сочетаний или клавиш…",
    "Нет сочетаний, подходящих к «{query}».", "Прошло", "Отмена…", "Выполняется…",
    "Уведомления об открытом ПО и сторонних компонентах", "Лицензии и указания авторства, входящие в эту программу",
    "Фильтр лицензий или библиотек…", "Копировать уведомления", "Введите имя.",
    "Максимальная длина — {max} символов.", "Удалить безвозвратно?", "Удалить", "Заменить существующий элемент?",
    "Заменить", "Сбросить к значениям по умолчанию?", "Сбросить", "Очистить текущее содержимое?", "Очистить",
    "Введите «{token}» для подтверждения", "Что-то пошло не так", "Технические подробности",
    "Копировать диагностику",
}};
// clang-format on

constexpr std::array<const DialogTexts*, 10> kByLanguage{
    &kEnglish, &kChineseSimplified, &kChineseTraditional, &kJapanese, &kKorean, &kGerman,
    &kFrench,  &kSpanish,           &kPortuguese,         &kRussian,
};

}  // namespace

// The number is a position in kByLanguage, whose order matches the language codes in
// catalog_language.cpp: 0 is English, 3 Japanese and 9 Russian. Reordering either list alone would
// show one language's dialogs beside another language's messages. The parameter is a plain byte,
// so the function also has to cope with values that name no language, such as 10 or 255.
const DialogTexts& dialog_texts_for(std::uint8_t language) {
    // The bound is tested before indexing, and unknown numbers get English instead of an
    // out-of-range read. Each slot is dereferenced without a null test, so enlarging the array
    // means adding a table pointer too.
    return language < kByLanguage.size() ? *kByLanguage[language] : kEnglish;
}

// The language is looked up on every call, so a change takes effect the next time a dialog asks
// for its texts. Code that held on to the returned reference would keep showing the former
// language.
const DialogTexts& dialog_texts(gui::Context& ctx) { return dialog_texts_for(active_kit_language(ctx)); }

}  // namespace orrin::ulvar::kit
