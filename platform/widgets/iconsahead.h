#pragma once

#include <QIcon>
#include <QStringList>

#include <memory>
#include <thread>

// Icons read on a helper thread while the window is put together. The
// toolkit's SVG engine parses each file once when the icon is made, only to
// check it, and again to draw it: for the toolbars' icons that first parse
// (and loading the engine) cost the first frame some 3 ms on the main thread.
class IconsAhead {
public:
    // Starts reading the files; the application object must exist.
    explicit IconsAhead(const QStringList& files);
    // Waits for the helper.
    ~IconsAhead();
    IconsAhead(const IconsAhead&) = delete;
    IconsAhead& operator=(const IconsAhead&) = delete;

    // An icon for file, usable at once: the first time it is drawn or
    // measured it waits for the helper to have read that file. A file not
    // in the list is read there and then.
    QIcon icon(const QString& file) const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
