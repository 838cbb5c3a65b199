#pragma once

#include <QString>

// Holds an exclusive advisory lock on a file named after the given name in the
// user's runtime folder for as long as it lives. A second process that cannot
// take the lock knows another instance runs.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // True when this process holds the lock (it is the first instance), or
    // when no lock file can be made at all.
    bool isFirst() const { return m_fd >= 0 || m_unguarded; }
    QString lockPath() const { return m_path; }
    // This process holds the lock (not merely runs without one).
    bool holdsLock() const { return m_fd >= 0; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_unguarded = false;
};
