#pragma once

#include "settings/settingsstore.h"
#include "testsupport.h"
#include "dialogs/settingsform.h"
#include "viewer/viewform.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A main window with its settings dialog on a private store and folder;
// message boxes are recorded instead of shown.
class ViewerTest : public testing::Test {
protected:
    struct Message {
        QString text;
        QMessageBox::Icon icon;
    };

    void SetUp() override
    {
        QDir().mkpath(home.path() + "/files");
        storePath = home.path() + "/config/Velmora.reg";
        RegistryStore::instance().useFile(storePath);
        MessageHook = [this](const QString& text, QMessageBox::Icon icon) {
            messages.push_back({text, icon});
            return answer;
        };
        QDir::setCurrent(home.path() + "/files");
    }

    void TearDown() override
    {
        settings.reset();
        form.reset();
        MessageHook = nullptr;
        DialogHook = nullptr;
        RegistryStore::instance().useFile(RegistryStore::defaultPath());
    }

    // Creates the windows and runs the deferred start-up.
    void start(const QStringList& commandLine = {})
    {
        form = std::make_unique<TViewForm>();
        form->CommandLine = commandLine;
        settings = std::make_unique<TSettingsForm>(form.get());
        form->setSettingsForm(settings.get());
        form->show();
        QCoreApplication::processEvents();
        form->WMStartup();
    }

    // Ends the run the way the program does: the settings dialog first.
    void finish()
    {
        settings.reset();
        form.reset();
    }

    QString folder(const QString& sub = {}) const
    {
        return sub.isEmpty() ? home.path() + "/files" : home.path() + "/files/" + sub;
    }

    QTemporaryDir home;
    QString storePath;
    std::vector<Message> messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::unique_ptr<TViewForm> form;
    std::unique_ptr<TSettingsForm> settings;
};
