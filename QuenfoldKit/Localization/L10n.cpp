// The interface texts. One row per key, in declaration order; each language's table is built
// from its own column on first use.

#include <QuenfoldKit/L10n.hpp>

#include "Text/AIPrompts.hpp"

#include <Platform/Text.hpp>

#include <utility>


namespace QuenfoldKit::L10n {
namespace {

// Holds one key's texts: the key, its spelling as a string, and one column per language. Every
// field is a string_view, so the whole table can be a constexpr array of views onto constants.
struct Row {
    Key key;
    // This is the key's identifier as written in its row. rawValue returns it, fromRawValue
    // compares against it, and tr falls back to it when a table has no entry for the key.
    std::string_view name;
    // These are the three language columns. buildTable reads exactly one of them through a pointer
    // to member, so each column feeds exactly one table.
    std::string_view zhCN;
    std::string_view zhTW;
    std::string_view en;
};

// Stringizing the case name keeps every raw value equal to its key's spelling.
#define QF_ROW(key, zhCN, zhTW, en) Row{Key::key, #key, zhCN, zhTW, en}

// The array is sized by Key::count, and rows[i] must be the row of the key whose value is i:
// rawValue and allCases index it that way, and the static_assert below checks it. Because the
// array is constexpr, every initializer, including the prompt-template constants in one row, must
// be a constant expression. Texts with braced names such as {name}, {version} or {ext} are filled
// in by the tr overload that takes arguments.
constexpr std::array<Row, Key::count> rows{{
    QF_ROW(appName, "Ovelline", "Ovelline", "Ovelline"),
    QF_ROW(settingsMenuLabel, "设置…", "設定…", "Settings…"),
    QF_ROW(settingsBackToApp, "返回 Ovelline", "返回 Ovelline", "Back to Ovelline"),
    QF_ROW(settingsTabGeneral, "通用", "一般", "General"),
    QF_ROW(settingsTabAppearance, "外观", "外觀", "Appearance"),
    QF_ROW(settingsGeneralLanguageTitle, "语言", "語言", "Language"),
    QF_ROW(settingsGeneralLanguageDesc, "选择界面显示的语言。", "選擇介面顯示的語言。", "Choose the language of the interface."),
    QF_ROW(settingsGeneralDisplayTitle, "显示", "顯示", "Display"),
    QF_ROW(settingsGeneralDisplayMode, "默认显示模式", "預設顯示模式", "Default display mode"),
    QF_ROW(settingsGeneralRenderedWidthTitle, "渲染宽度", "渲染寬度", "Rendered Width"),
    QF_ROW(settingsGeneralRenderedWidthDesc, "控制渲染内容的最大宽度。", "控制渲染內容的最大寬度。", "Controls the maximum width of the rendered content."),
    QF_ROW(settingsGeneralMaxWidthFollowsWindow, "最大宽度跟随窗口", "最大寬度跟隨視窗", "Maximum width follows the window"),
    QF_ROW(settingsGeneralStartupTitle, "启动", "啟動", "Startup"),
    QF_ROW(settingsGeneralReopenLastLocation, "启动时重新打开上次的位置", "啟動時重新開啟上次的位置", "Reopen the last location at startup"),
    QF_ROW(settingsGeneralFileTreeTitle, "文件树", "檔案樹", "File Tree"),
    QF_ROW(settingsGeneralShowHiddenFiles, "显示隐藏文件", "顯示隱藏檔案", "Show hidden files"),
    QF_ROW(settingsGeneralShowNonMarkdownFiles, "显示非 Markdown 文件", "顯示非 Markdown 檔案", "Show non-Markdown files"),
    QF_ROW(settingsGeneralDefaultOpenerTitle, "默认打开方式", "預設開啟方式", "Default App"),
    QF_ROW(settingsGeneralDefaultOpenerDesc, "将 Ovelline 设为 Markdown 文件的默认打开程序。", "將 Ovelline 設為 Markdown 檔案的預設開啟程式。", "Make Ovelline the default app for Markdown files."),
    QF_ROW(settingsGeneralSetAsDefault, "设为默认", "設為預設", "Set as Default"),
    QF_ROW(settingsGeneralIsDefault, "Ovelline 已是默认打开程序", "Ovelline 已是預設開啟程式", "Ovelline is the default app"),
    QF_ROW(settingsGeneralSetDefaultFailed, "无法设为默认打开程序", "無法設為預設開啟程式", "Could not set the default app"),
    QF_ROW(settingsGeneralCommandLineTitle, "命令行工具", "命令列工具", "Command-Line Tool"),
    QF_ROW(settingsGeneralCommandLineDesc, "安装 qvt 命令，在终端中用 Ovelline 打开文件。", "安裝 qvt 命令，在終端機中用 Ovelline 開啟檔案。", "Install the qvt command to open files in Ovelline from the Terminal."),
    QF_ROW(settingsGeneralCommandLineInstalled, "qvt 已安装", "qvt 已安裝", "qvt is installed"),
    QF_ROW(settingsGeneralCommandLineInstallFailed, "qvt 安装失败", "qvt 安裝失敗", "Could not install qvt"),
    QF_ROW(settingsGeneralCommandLineUninstallFailed, "qvt 卸载失败", "qvt 解除安裝失敗", "Could not uninstall qvt"),
    QF_ROW(settingsGeneralQuickLookTitle, "Quick Look", "Quick Look", "Quick Look"),
    QF_ROW(settingsGeneralQuickLookDesc, "在访达中按空格键预览 Markdown 文件。", "在 Finder 中按空白鍵預覽 Markdown 檔案。", "Preview Markdown files in the Finder by pressing the Space bar."),
    QF_ROW(settingsGeneralQuickLookEnabled, "启用 Quick Look 预览", "啟用 Quick Look 預覽", "Enable Quick Look preview"),
    QF_ROW(settingsAppearanceThemeTitle, "主题", "主題", "Theme"),
    QF_ROW(settingsAppearanceThemeDesc, "选择浅色、深色或跟随系统。", "選擇淺色、深色或跟隨系統。", "Choose light, dark or follow the system."),
    QF_ROW(settingsAppearanceModeLight, "浅色", "淺色", "Light"),
    QF_ROW(settingsAppearanceModeLightDesc, "始终使用浅色外观", "始終使用淺色外觀", "Always use the light appearance"),
    QF_ROW(settingsAppearanceModeDark, "深色", "深色", "Dark"),
    QF_ROW(settingsAppearanceModeDarkDesc, "始终使用深色外观", "始終使用深色外觀", "Always use the dark appearance"),
    QF_ROW(settingsAppearanceModeSystem, "跟随系统", "跟隨系統", "System"),
    QF_ROW(settingsAppearanceModeSystemDesc, "跟随系统的外观设置", "跟隨系統的外觀設定", "Follow the system appearance"),
    QF_ROW(settingsAppearanceSchemeTitle, "配色方案", "配色方案", "Color Scheme"),
    QF_ROW(settingsAppearanceSchemeDesc, "选择阅读时使用的配色。", "選擇閱讀時使用的配色。", "Choose the colors used for reading."),
    QF_ROW(settingsAppearanceCustomTitle, "自定义颜色", "自訂顏色", "Custom Colors"),
    QF_ROW(settingsAppearanceCustomDesc, "覆盖当前配色方案中的颜色。", "覆寫目前配色方案中的顏色。", "Override the colors of the current scheme."),
    QF_ROW(settingsAppearanceCustomSurface, "背景", "背景", "Background"),
    QF_ROW(settingsAppearanceCustomInk, "文字", "文字", "Text"),
    QF_ROW(settingsAppearanceCustomAccent, "强调色", "強調色", "Accent"),
    QF_ROW(settingsAppearanceCustomSuccess, "成功色", "成功色", "Success"),
    QF_ROW(settingsAppearanceCustomDanger, "警示色", "警示色", "Danger"),
    QF_ROW(settingsAppearanceContrastTitle, "对比度", "對比度", "Contrast"),
    QF_ROW(settingsAppearanceContrastDesc, "调整文字与背景之间的对比。", "調整文字與背景之間的對比。", "Adjust the contrast between text and background."),
    QF_ROW(settingsAppearanceContrastLow, "低", "低", "Low"),
    QF_ROW(settingsAppearanceContrastHigh, "高", "高", "High"),
    QF_ROW(settingsAppearanceTypographyTitle, "排版", "排版", "Typography"),
    QF_ROW(settingsAppearanceSourceFontSize, "源码字号", "原始碼字級", "Source font size"),
    QF_ROW(settingsAppearanceContentPadding, "内容边距", "內容邊距", "Content padding"),
    QF_ROW(languageAuto, "自动检测", "自動偵測", "Auto / Auto Detect"),
    QF_ROW(languageZhCN, "简体中文", "简体中文", "Simplified Chinese"),
    QF_ROW(languageZhTW, "繁體中文", "繁體中文", "Traditional Chinese"),
    QF_ROW(languageEn, "English", "English", "English"),
    QF_ROW(displayModeRendered, "渲染", "渲染", "Rendered"),
    QF_ROW(displayModeRaw, "编辑", "編輯", "Raw"),
    QF_ROW(open, "打开", "開啟", "Open"),
    QF_ROW(save, "保存", "儲存", "Save"),
    QF_ROW(reset, "重置", "重設", "Reset"),
    QF_ROW(confirm, "确认", "確認", "OK"),
    QF_ROW(newFromClipboard, "从剪贴板新建标注", "從剪貼簿新建標註", "New Annotation from Clipboard"),
    QF_ROW(clipboardScratchName, "剪贴板", "剪貼簿", "Clipboard"),
    QF_ROW(unsavedChangesTitle, "有未保存的更改", "有未儲存的變更", "Unsaved Changes"),
    QF_ROW(unsavedChangesMessage, "是否保存对当前文件的更改？", "是否儲存對目前檔案的變更？", "Do you want to save the changes to the current file?"),
    QF_ROW(unsavedSave, "保存", "儲存", "Save"),
    QF_ROW(unsavedDontSave, "不保存", "不儲存", "Don't Save"),
    QF_ROW(unsavedCancel, "取消", "取消", "Cancel"),
    QF_ROW(fileDeletedTitle, "文件已被删除", "檔案已被刪除", "File Deleted"),
    QF_ROW(fileDeletedMessage, "文件「{name}」已被外部删除，您有未保存的更改。", "檔案「{name}」已被外部刪除，您有未儲存的變更。", "The file \"{name}\" was deleted externally. You have unsaved changes."),
    QF_ROW(fileDeletedSaveAs, "另存为…", "另存新檔…", "Save As…"),
    QF_ROW(fileDeletedDiscard, "放弃更改", "放棄變更", "Discard Changes"),
    QF_ROW(fileModifiedExternallyTitle, "文件已被外部修改", "檔案已被外部修改", "File Modified Externally"),
    QF_ROW(fileModifiedExternallyMessage, "此文件已在其他程序中修改。是否重新载入？", "此檔案已在其他程式中修改。是否重新載入？", "This file was changed by another app. Do you want to reload it?"),
    QF_ROW(fileModifiedExternallyReload, "重新载入", "重新載入", "Reload"),
    QF_ROW(fileModifiedExternallyDontRemind, "不再提醒", "不再提醒", "Don't Remind Me"),
    QF_ROW(openRecent, "打开最近使用", "開啟最近使用", "Open Recent"),
    QF_ROW(openRecentEmpty, "无最近使用项目", "無最近使用項目", "No Recent Items"),
    QF_ROW(openRecentFiles, "文件", "檔案", "Files"),
    QF_ROW(openRecentFolders, "文件夹", "資料夾", "Folders"),
    QF_ROW(clearRecentItems, "清除菜单", "清除選單", "Clear Menu"),
    QF_ROW(titleBarToggleSidebar, "切换侧边栏 (⌘\\)", "切換側邊欄 (⌘\\)", "Toggle Sidebar (⌘\\)"),
    QF_ROW(titleBarDisplayMode, "显示模式", "顯示模式", "Display Mode"),
    QF_ROW(titleBarOpen, "打开 (⌘O)", "開啟 (⌘O)", "Open (⌘O)"),
    QF_ROW(titleBarSave, "保存 (⌘S)", "儲存 (⌘S)", "Save (⌘S)"),
    QF_ROW(titleBarReload, "重新载入", "重新載入", "Reload"),
    QF_ROW(titleBarToggleOutline, "切换大纲", "切換大綱", "Toggle Outline"),
    QF_ROW(titleBarCopyPath, "复制路径", "複製路徑", "Copy Path"),
    QF_ROW(titleBarCopyForAI, "复制给 AI", "複製給 AI", "Copy for AI"),
    QF_ROW(titleBarCopyMenu, "复制", "複製", "Copy"),
    QF_ROW(copyForAIMenu, "复制给 AI（含说明）", "複製給 AI（含說明）", "Copy for AI (with instructions)"),
    QF_ROW(copyCriticMenu, "复制含标注的全文", "複製含標註的全文", "Copy with Annotations"),
    QF_ROW(copyFragmentsMenu, "复制标注片段", "複製標註片段", "Copy Annotated Fragments"),
    QF_ROW(copyPromptMenu, "复制 AI 提示词", "複製 AI 提示詞", "Copy AI Prompt"),
    QF_ROW(copiedToast, "已复制", "已複製", "Copied"),
    QF_ROW(titleBarAnnotationActions, "标注操作", "標註操作", "Annotation Actions"),
    QF_ROW(applyAnnotationsMenu, "应用全部标注", "套用全部標註", "Apply All Annotations"),
    QF_ROW(applyAnnotationsConfirmTitle, "应用全部标注？", "套用全部標註？", "Apply All Annotations?"),
    QF_ROW(applyAnnotationsConfirmMessage, "删除和替换将直接修改正文，高亮和评论将被移除。此操作无法撤销。", "刪除和替換將直接修改正文，高亮和評論將被移除。此操作無法復原。", "Deletions and replacements will be applied to the text; highlights and comments will be removed. This cannot be undone."),
    QF_ROW(discardAnnotationsMenu, "放弃全部标注", "放棄全部標註", "Discard All Annotations"),
    QF_ROW(discardAnnotationsConfirmTitle, "放弃全部标注？", "放棄全部標註？", "Discard All Annotations?"),
    QF_ROW(discardAnnotationsConfirmMessage, "所有标注将被移除，正文保持原样。此操作无法撤销。", "所有標註將被移除，正文保持原樣。此操作無法復原。", "All annotations will be removed and the text left as it was. This cannot be undone."),
    QF_ROW(titleBarAnnotationPanel, "标注面板", "標註面板", "Annotation Panel"),
    QF_ROW(annotationGroupNew, "新标注", "新標註", "New"),
    QF_ROW(annotationGroupHistory, "历史标注", "歷史標註", "History"),
    QF_ROW(annotationSelectAll, "全选", "全選", "Select All"),
    QF_ROW(annotationSelectNew, "选择新标注", "選擇新標註", "Select New"),
    QF_ROW(annotationCopySelected, "复制所选", "複製所選", "Copy Selected"),
    QF_ROW(annotationStale, "已失效", "已失效", "Stale"),
    QF_ROW(annotationEmpty, "暂无标注", "暫無標註", "No annotations"),
    QF_ROW(aiPromptDefaultTemplate, AIPrompts::simplifiedChinese, AIPrompts::traditionalChinese, AIPrompts::english),
    QF_ROW(settingsAIPromptTitle, "AI 提示词", "AI 提示詞", "AI Prompt"),
    QF_ROW(settingsAIPromptDescription, "「复制给 AI」与「复制 AI 提示词」共用。{{Ovelline:content}} 为正文插入位置占位符。", "「複製給 AI」與「複製 AI 提示詞」共用。{{Ovelline:content}} 為正文插入位置佔位符。", "Used by \"Copy for AI\" and \"Copy AI Prompt\". {{Ovelline:content}} marks where the document is inserted."),
    QF_ROW(settingsAIPromptReset, "恢复默认", "恢復預設", "Restore Default"),
    QF_ROW(criticDelete, "删除", "刪除", "Delete"),
    QF_ROW(criticHighlight, "高亮", "高亮", "Highlight"),
    QF_ROW(criticComment, "评论", "評論", "Comment"),
    QF_ROW(criticReplace, "替换", "替換", "Replace"),
    QF_ROW(criticConfirm, "确定", "確定", "OK"),
    QF_ROW(criticCancel, "取消", "取消", "Cancel"),
    QF_ROW(criticEdit, "编辑", "編輯", "Edit"),
    QF_ROW(criticCommentHint, "输入评论…", "輸入評論…", "Enter a comment…"),
    QF_ROW(criticReplaceHint, "输入替换文字…", "輸入替換文字…", "Enter the replacement text…"),
    QF_ROW(criticNotFound, "无法在源码中定位选区（试试只选不跨格式的文字）", "無法在源碼中定位選區（試試只選不跨格式的文字）", "Could not locate the selection in the source"),
    QF_ROW(outlineTitle, "大纲", "大綱", "Outline"),
    QF_ROW(outlineEmpty, "暂无标题", "暫無標題", "No headings"),
    QF_ROW(loading, "加载中...", "載入中...", "Loading..."),
    QF_ROW(emptyDirectoryMessage, "此文件夹中没有 Markdown 文件", "此資料夾中沒有 Markdown 檔案", "No Markdown files in this folder"),
    QF_ROW(sidebarSettings, "设置 (⌘,)", "設定 (⌘,)", "Settings (⌘,)"),
    QF_ROW(sidebarSettingsButton, "设置", "設定", "Settings"),
    QF_ROW(welcomeOpenFolder, "打开文件夹", "開啟資料夾", "Open Folder"),
    QF_ROW(welcomePressCmdO, "按 ⌘O 打开文件或文件夹", "按 ⌘O 開啟檔案或資料夾", "Press ⌘O to open a file or folder"),
    QF_ROW(selectFileHint, "选择文件以预览", "選擇檔案以預覽", "Select a file to preview"),
    QF_ROW(welcomeDropHint, "或将文件拖放到此处", "或將檔案拖放到此處", "or drop a file here"),
    QF_ROW(contextMenuNewFile, "新建文件", "新增檔案", "New File"),
    QF_ROW(contextMenuNewSubdirectory, "新建子文件夹", "新增子資料夾", "New Subfolder"),
    QF_ROW(contextMenuRename, "重命名…", "重新命名…", "Rename…"),
    QF_ROW(contextMenuMoveTo, "移动到…", "移動到…", "Move To…"),
    QF_ROW(contextMenuDelete, "移到废纸篓", "移到垃圾桶", "Move to Trash"),
    QF_ROW(contextMenuReload, "刷新", "重新整理", "Refresh"),
    QF_ROW(contextMenuCopyPath, "复制路径", "複製路徑", "Copy Path"),
    QF_ROW(renameTitle, "重命名", "重新命名", "Rename"),
    QF_ROW(renameMessage, "输入「{name}」的新名称：", "輸入「{name}」的新名稱：", "Enter a new name for \"{name}\":"),
    QF_ROW(renameEmptyName, "名称不能为空", "名稱不能為空", "The name cannot be empty"),
    QF_ROW(renameNameExists, "已存在同名的项目", "已存在同名的項目", "An item with this name already exists"),
    QF_ROW(deleteTitle, "移到废纸篓", "移到垃圾桶", "Move to Trash"),
    QF_ROW(deleteMessage, "确定要将「{name}」移到废纸篓吗？", "確定要將「{name}」移到垃圾桶嗎？", "Are you sure you want to move \"{name}\" to the Trash?"),
    QF_ROW(deleteDirectoryMessage, "确定要将「{name}」及其所有内容移到废纸篓吗？", "確定要將「{name}」及其所有內容移到垃圾桶嗎？", "Are you sure you want to move \"{name}\" and all its contents to the Trash?"),
    QF_ROW(moveSelectFolder, "选择目标文件夹", "選擇目標資料夾", "Choose a Destination Folder"),
    QF_ROW(updateAvailableTitle, "有可用的更新", "有可用的更新", "Update Available"),
    QF_ROW(updateAvailableVersion, "版本 {version}", "版本 {version}", "Version {version}"),
    QF_ROW(updateChecking, "正在检查更新…", "正在檢查更新…", "Checking for updates…"),
    QF_ROW(updateUpToDate, "Ovelline 已是最新版本。", "Ovelline 已是最新版本。", "Ovelline is up to date."),
    QF_ROW(updateDownload, "下载", "下載", "Download"),
    QF_ROW(updateDownloading, "正在下载…", "正在下載…", "Downloading…"),
    QF_ROW(updateDownloadComplete, "下载完成", "下載完成", "Download complete"),
    QF_ROW(updateInstall, "安装", "安裝", "Install"),
    QF_ROW(updateInstallAndRestart, "安装并重新启动", "安裝並重新啟動", "Install and Restart"),
    QF_ROW(updateInstalling, "正在安装…", "正在安裝…", "Installing…"),
    QF_ROW(updateLater, "稍后", "稍後", "Later"),
    QF_ROW(updateSkipVersion, "跳过此版本", "略過此版本", "Skip This Version"),
    QF_ROW(updateCancel, "取消", "取消", "Cancel"),
    QF_ROW(updateError, "检查更新失败。", "檢查更新失敗。", "Update check failed."),
    QF_ROW(updateModeAuto, "自动更新", "自動更新", "Update automatically"),
    QF_ROW(updateModeManual, "手动更新", "手動更新", "Update manually"),
    QF_ROW(updateInstallInstructionsTitle, "安装说明", "安裝說明", "Installation Instructions"),
    QF_ROW(updateManualInstallInstructions, "打开下载的磁盘映像，将 Ovelline 拖到“应用程序”文件夹以替换旧版本，然后重新打开 Ovelline。", "打開下載的磁碟映像檔，將 Ovelline 拖到「應用程式」資料夾以取代舊版本，然後重新開啟 Ovelline。", "Open the downloaded disk image, drag Ovelline to the Applications folder to replace the old version, then open Ovelline again."),
    QF_ROW(updateReleaseNotesTitle, "更新内容", "更新內容", "Release Notes"),
    QF_ROW(checkForUpdates, "检查更新…", "檢查更新…", "Check for Updates…"),
    QF_ROW(findBarSearchPlaceholder, "查找", "尋找", "Find"),
    QF_ROW(findBarReplacePlaceholder, "替换为", "取代為", "Replace with"),
    QF_ROW(findBarFindNext, "下一个", "下一個", "Next"),
    QF_ROW(findBarFindPrevious, "上一个", "上一個", "Previous"),
    QF_ROW(findBarReplace, "替换", "取代", "Replace"),
    QF_ROW(findBarReplaceAll, "全部替换", "全部取代", "Replace All"),
    QF_ROW(findBarNoResults, "无结果", "無結果", "No results"),
    QF_ROW(findBarCaseSensitive, "区分大小写", "區分大小寫", "Match Case"),
    QF_ROW(findBarWholeWord, "全词匹配", "全字比對", "Whole Word"),
    QF_ROW(findBarRegularExpression, "使用正则表达式", "使用規則表達式", "Use Regular Expression"),
    QF_ROW(findBarFind, "查找", "尋找", "Find"),
    QF_ROW(findBarFindAndReplace, "查找和替换", "尋找和取代", "Find and Replace"),
    QF_ROW(exportPDF, "导出为 PDF…", "匯出為 PDF…", "Export as PDF…"),
    QF_ROW(titleBarExportPDF, "导出 PDF", "匯出 PDF", "Export PDF"),
    QF_ROW(exportPDFSuccess, "PDF 已导出", "PDF 已匯出", "PDF exported"),
    QF_ROW(exportPDFFailed, "PDF 导出失败", "PDF 匯出失敗", "Failed to export PDF"),
    QF_ROW(unsupportedFileTypeAlert, "不支持的文件类型（.{ext}）。仅支持打开 Markdown 文件。", "不支援的檔案類型（.{ext}）。僅支援開啟 Markdown 檔案。", "Unsupported file type (.{ext}). Only Markdown files can be opened."),
}};

#undef QF_ROW

// Evaluated at compile time, this walks the rows and fails at the first one whose key value
// differs from its index. For example, swapping two adjacent rows makes the first of them carry
// the key whose value is its index plus one.
constexpr bool rowsFollowDeclarationOrder() {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The key's value is compared with the row's index in the array.
        if (rows[i].key.value() != i) return false;
    }
    return true;
}
// A row out of declaration order breaks the build here, instead of showing one key's text in place
// of another's at run time.
static_assert(rowsFollowDeclarationOrder(), "one row per key, in declaration order");

// Builds one language's lookup table from the column named by the member pointer, e.g. &Row::zhTW,
// reserving room for every row before inserting.
Table buildTable(std::string_view Row::*column) {
    Table table;
    table.reserve(rows.size());
    // There is one entry per row, so each table holds every key, including rows whose text is the
    // same in all three languages.
    for (const Row& row : rows) table.emplace(row.key, row.*column);
    return table;
}

// Picks the table for a language. zhCN and zhTW return their own tables, while en and any value
// not listed leave the switch and get the English table.
const Table& tableFor(Language language) {
    switch (language.value()) {
    case Language::zhCN: return zhCNStrings();
    case Language::zhTW: return zhTWStrings();
    case Language::en: break;
    }
    // Reached by Language::en through its break and by any unlisted value, so English is the
    // fallback table.
    return enStrings();
}

} // namespace

// Reads the spelling from the row at the key's own index, which the static_assert guarantees is
// that key's row.
std::string_view Key::rawValue() const noexcept {
    // A value at or past the number of rows yields an empty view instead of indexing past the
    // array.
    return value_ < rows.size() ? rows[value_].name : std::string_view{};
}

// Searches all rows in order, comparing spellings exactly with no case folding or trimming, and
// returns the first key that matches. For example, "save" gives the save key, while "Save" or an
// empty string gives nullopt, because no stringized identifier is empty. The cost grows with the
// number of rows.
std::optional<Key> Key::fromRawValue(std::string_view raw) noexcept {
    for (const Row& row : rows) {
        if (row.name == raw) return row.key;
    }
    return std::nullopt;
}

// Returns every key in declaration order, built once at compile time. The templated lambda is
// called at once with the index pack 0 to count - 1 and expands it into rows[i].key..., so
// allCases()[i] is the key whose value is i. The array is a function-local static constexpr, so
// every caller gets a reference to the same array for the whole run.
const std::array<Key, Key::count>& Key::allCases() noexcept {
    static constexpr std::array<Key, Key::count> all = []<std::size_t... i>(std::index_sequence<i...>) {
        return std::array<Key, Key::count>{rows[i].key...};
    }(std::make_index_sequence<Key::count>{});
    return all;
}

// Each language's table is built on the first call to its function and reused afterward.
// Function-local static initialization runs once even if several threads call at the same time,
// and a language that is never requested never builds its table.
const Table& zhCNStrings() {
    static const Table table = buildTable(&Row::zhCN);
    return table;
}

const Table& zhTWStrings() {
    static const Table table = buildTable(&Row::zhTW);
    return table;
}

const Table& enStrings() {
    static const Table table = buildTable(&Row::en);
    return table;
}

// Looks the key up in its language's table and returns the text as a new std::string. A key the
// table lacks falls back to its raw spelling, which is empty when the key's value is past the
// rows.
std::string tr(Key key, Language language) {
    const Table& table = tableFor(language);
    if (auto it = table.find(key); it != table.end()) return std::string(it->second);
    // Reached only when the table has no entry for the key, so the caller still gets the key's
    // spelling instead of nothing.
    return std::string(key.rawValue());
}

// Fills named placeholders: each argument name becomes "{name}" and every occurrence is replaced
// by its value. For example, renameMessage in English with {"name": "a.md"} gives Enter a new name
// for "a.md":. Placeholders with no matching argument stay as written, and arguments with no
// matching placeholder change nothing.
std::string tr(Key key, Language language, const std::map<std::string, std::string, std::less<>>& args) {
    std::string text = tr(key, language);
    // Arguments are applied in the map's name order, each on the text the previous ones produced.
    // A value that contains a later argument's placeholder is therefore replaced again: with args
    // {a: "{b}", b: "1"}, the text "{a}" becomes "{b}" and then "1". Values inserted by later
    // arguments are not rescanned by earlier ones.
    for (const auto& [name, value] : args) {
        std::string placeholder;
        placeholder.reserve(name.size() + 2);
        // The placeholder is built by appending into a string reserved for the name plus two
        // braces, so there is no reallocation.
        placeholder.append("{").append(name).append("}");
        // When the placeholder does not occur, the find check skips both the replaceAll call and
        // the assignment to text.
        if (text.find(placeholder) != std::string::npos) text = Platform::Text::replaceAll(text, placeholder, value);
    }
    return text;
}

} // namespace QuenfoldKit::L10n
