#pragma once
// The interface-text table: 189 keys, each with a text in Simplified Chinese, Traditional Chinese
// and English, and the lookups that fill named placeholders ("{name}").

#include <QuenfoldKit/Language.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace QuenfoldKit::L10n {

/// A key of the interface-text table; its raw value is its own case name ("appName").
class Key {
public:
    static constexpr std::size_t count = 189;

    // Declaration order is the table order; grouped by the part of the interface that uses them.
    enum Value : std::uint16_t {
        // Application name
        appName,
        // Settings window
        settingsMenuLabel, settingsBackToApp, settingsTabGeneral, settingsTabAppearance,
        settingsGeneralLanguageTitle, settingsGeneralLanguageDesc, settingsGeneralDisplayTitle,
        settingsGeneralDisplayMode, settingsGeneralRenderedWidthTitle,
        settingsGeneralRenderedWidthDesc, settingsGeneralMaxWidthFollowsWindow,
        settingsGeneralStartupTitle, settingsGeneralReopenLastLocation,
        settingsGeneralFileTreeTitle, settingsGeneralShowHiddenFiles,
        settingsGeneralShowNonMarkdownFiles, settingsGeneralDefaultOpenerTitle,
        settingsGeneralDefaultOpenerDesc, settingsGeneralSetAsDefault, settingsGeneralIsDefault,
        settingsGeneralSetDefaultFailed, settingsGeneralCommandLineTitle,
        settingsGeneralCommandLineDesc, settingsGeneralCommandLineInstalled,
        settingsGeneralCommandLineInstallFailed, settingsGeneralCommandLineUninstallFailed,
        settingsGeneralQuickLookTitle, settingsGeneralQuickLookDesc,
        settingsGeneralQuickLookEnabled, settingsAppearanceThemeTitle, settingsAppearanceThemeDesc,
        settingsAppearanceModeLight, settingsAppearanceModeLightDesc, settingsAppearanceModeDark,
        settingsAppearanceModeDarkDesc, settingsAppearanceModeSystem,
        settingsAppearanceModeSystemDesc, settingsAppearanceSchemeTitle,
        settingsAppearanceSchemeDesc, settingsAppearanceCustomTitle, settingsAppearanceCustomDesc,
        settingsAppearanceCustomSurface, settingsAppearanceCustomInk,
        settingsAppearanceCustomAccent, settingsAppearanceCustomSuccess,
        settingsAppearanceCustomDanger, settingsAppearanceContrastTitle,
        settingsAppearanceContrastDesc, settingsAppearanceContrastLow,
        settingsAppearanceContrastHigh, settingsAppearanceTypographyTitle,
        settingsAppearanceSourceFontSize, settingsAppearanceContentPadding,
        // Language names
        languageAuto, languageZhCN, languageZhTW, languageEn,
        // Display modes
        displayModeRendered, displayModeRaw,
        // Common actions
        open, save, reset, confirm,
        // Annotation from the clipboard
        newFromClipboard, clipboardScratchName,
        // Unsaved changes
        unsavedChangesTitle, unsavedChangesMessage, unsavedSave, unsavedDontSave, unsavedCancel,
        // File deleted
        fileDeletedTitle, fileDeletedMessage, fileDeletedSaveAs, fileDeletedDiscard,
        // File modified externally
        fileModifiedExternallyTitle, fileModifiedExternallyMessage, fileModifiedExternallyReload,
        fileModifiedExternallyDontRemind,
        // Recent items
        openRecent, openRecentEmpty, openRecentFiles, openRecentFolders, clearRecentItems,
        // Title bar and copy menu
        titleBarToggleSidebar, titleBarDisplayMode, titleBarOpen, titleBarSave, titleBarReload,
        titleBarToggleOutline, titleBarCopyPath, titleBarCopyForAI, titleBarCopyMenu,
        copyForAIMenu, copyCriticMenu, copyFragmentsMenu, copyPromptMenu, copiedToast,
        titleBarAnnotationActions,
        // Applying and discarding all annotations
        applyAnnotationsMenu, applyAnnotationsConfirmTitle, applyAnnotationsConfirmMessage,
        discardAnnotationsMenu, discardAnnotationsConfirmTitle, discardAnnotationsConfirmMessage,
        // Annotation panel
        titleBarAnnotationPanel, annotationGroupNew, annotationGroupHistory, annotationSelectAll,
        annotationSelectNew, annotationCopySelected, annotationStale, annotationEmpty,
        // AI prompt
        aiPromptDefaultTemplate, settingsAIPromptTitle, settingsAIPromptDescription,
        settingsAIPromptReset,
        // Editing marks
        criticDelete, criticHighlight, criticComment, criticReplace, criticConfirm, criticCancel,
        criticEdit, criticCommentHint, criticReplaceHint, criticNotFound,
        // Outline
        outlineTitle, outlineEmpty,
        // Loading, empty folder, sidebar and welcome
        loading, emptyDirectoryMessage, sidebarSettings, sidebarSettingsButton, welcomeOpenFolder,
        welcomePressCmdO, selectFileHint, welcomeDropHint,
        // Context menu
        contextMenuNewFile, contextMenuNewSubdirectory, contextMenuRename, contextMenuMoveTo,
        contextMenuDelete, contextMenuReload, contextMenuCopyPath,
        // Rename
        renameTitle, renameMessage, renameEmptyName, renameNameExists,
        // Move to Trash and move
        deleteTitle, deleteMessage, deleteDirectoryMessage, moveSelectFolder,
        // Updates
        updateAvailableTitle, updateAvailableVersion, updateChecking, updateUpToDate,
        updateDownload, updateDownloading, updateDownloadComplete, updateInstall,
        updateInstallAndRestart, updateInstalling, updateLater, updateSkipVersion, updateCancel,
        updateError, updateModeAuto, updateModeManual, updateInstallInstructionsTitle,
        updateManualInstallInstructions, updateReleaseNotesTitle, checkForUpdates,
        // Find bar
        findBarSearchPlaceholder, findBarReplacePlaceholder, findBarFindNext, findBarFindPrevious,
        findBarReplace, findBarReplaceAll, findBarNoResults, findBarCaseSensitive,
        findBarWholeWord, findBarRegularExpression, findBarFind, findBarFindAndReplace,
        // PDF export
        exportPDF, titleBarExportPDF, exportPDFSuccess, exportPDFFailed,
        // Unsupported file type
        unsupportedFileTypeAlert,
    };

    constexpr Key(Value value) noexcept : value_(value) {}
    constexpr Value value() const noexcept { return value_; }

    std::string_view rawValue() const noexcept;
    /// The key whose name equals `raw` exactly (case-sensitive); none otherwise.
    static std::optional<Key> fromRawValue(std::string_view raw) noexcept;
    /// All keys in declaration order, from appName to unsupportedFileTypeAlert.
    static const std::array<Key, count>& allCases() noexcept;

    friend constexpr bool operator==(Key, Key) noexcept = default;

private:
    Value value_;
};

} // namespace QuenfoldKit::L10n

template <>
struct std::hash<QuenfoldKit::L10n::Key> {
    std::size_t operator()(QuenfoldKit::L10n::Key k) const noexcept { return k.value(); }
};

namespace QuenfoldKit::L10n {

using Table = std::unordered_map<Key, std::string_view>;

/// The three text tables, each built on first use and read-only afterwards.
const Table& zhCNStrings();
const Table& zhTWStrings();
const Table& enStrings();

/// The key's text in the language's table; the key's own name when the table has no entry.
std::string tr(Key key, Language language);
/// tr(key, language) with every "{name}" of each pair replaced by its value, pair by pair in the
/// map's order; a placeholder without a pair stays as written.
std::string tr(Key key, Language language, const std::map<std::string, std::string, std::less<>>& args);

} // namespace QuenfoldKit::L10n
