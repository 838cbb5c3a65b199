#pragma once

#include <QString>

#include <optional>

class Registry;

// The kind of file the main window lists and shows.
enum class TViewMode { Images, Enciphered, Text, RichText };

// The program's settings as one plain value: what the settings dialog edits
// (as a copy it hands back), what the main window reads at the moment of use,
// and what is kept under the Options and Position keys between runs. The
// member names are the stored value names; the member initialisers are the
// first-run values, written down nowhere else.
struct Settings {
    // Options
    int SlideDelay = 3;       // seconds between slides, 1 to 30
    int InactiveDelay = 15;   // minutes without activity before the view is cleared, 1 to 15
    // The kind listed, stored as 1 images, 2 enciphered, 3 text. Rich text
    // is never stored, and none stands for a stored number that names no
    // kind: saving either leaves the stored number as it is.
    std::optional<TViewMode> ViewMode = TViewMode::Images;
    int DeleteMode = 0;       // 0 deleted files go to the trash, 1 they are removed for good
    QString LastFolder;       // the folder the browser shows; first run: see firstRun()
    bool Loop = false;        // a slide show starts again after its last slide
    bool Stretch = false;     // pictures are fitted to the view pane
    bool Aspect = true;       // a fitted picture keeps its proportions
    int CipherFormat = 0;     // new enciphered files: 0 ".kqf" (every copy reads it), 1 age

    // Position: the main window and its two splitters, in pixels.
    int Left = 320;
    int Top = 260;
    int Width = 640;
    int Height = 460;
    int HorizSplit = 90;   // height of the folder list
    int VertSplit = 170;   // width of the browser panel

    bool operator==(const Settings&) const = default;

    // The settings of a first run, browsing startFolder.
    static Settings firstRun(const QString& startFolder);

    // Reads the values of an open Options or Position key. A missing or
    // mistyped value reads as its first-run value; the two delays and the
    // delete mode are kept within their ranges.
    void loadOptions(const Registry& options);
    void loadPosition(const Registry& position);

    // Writes into an open key, in the order the end of a run saves them:
    // the dialog's six values, then LastFolder, ViewMode and CipherFormat.
    void saveOptions(Registry& options) const;
    void savePosition(Registry& position) const;

    // Every Options value in the order a first run writes them, the
    // remembered pass phrase (not part of this value) as empty text.
    void writeFirstRunOptions(Registry& options) const;

    // The first-run value of a stored number of the Options or Position key;
    // 0 for a name that is not one.
    static int firstRunNumber(bool positionKey, const QString& name);
};
