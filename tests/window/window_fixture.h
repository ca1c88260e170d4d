#pragma once

#include "common/settings.h"
#include "support/test_support.h"
#include "window/oplever_window.h"

#include <QDir>
#include <QGroupBox>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Shows texts readably in test output.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace oplever::test {

struct ShownMessage {
    QMessageBox::Icon icon;
    QString text;    // the main text, then the details after an empty line
    QString main;    // the main text alone
    QString details; // what the box shows on request
};

// A window over a fresh register, a data folder and an export root, all in
// a temporary folder. The process starts in `scans`, so the three lists do too.
class WindowFixture {
  public:
    explicit WindowFixture(Engine engine = Engine::Sqlite) : scratch(engine) {
        QDir().mkpath(dataDir());
        QDir().mkpath(scans());
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(scans());
    }
    ~WindowFixture() { QDir::setCurrent(previousFolder_); }

    QString dataDir() const { return temp / QStringLiteral("data"); }
    QString exportRoot() const { return temp / QStringLiteral("export"); }
    QString scans() const { return temp / QStringLiteral("scans"); }

    // Scans a test makes are taken in at once.
    Settings settings() const {
        Settings settings{dataDir(), scratch.locationText(), exportRoot()};
        settings.settleSeconds = kTakeInAtOnce.settleSeconds;
        return settings;
    }

    // Built, with its messages recorded, not yet loaded.
    std::unique_ptr<window::Oplever> builtWindow() {
        auto window = std::make_unique<window::Oplever>(settings());
        window->setMessageSink([this](QMessageBox::Icon icon, const QString& text,
                                      const QString& details) {
            const QString all = details.isEmpty() ? text : text + QStringLiteral("\n\n") + details;
            messages.push_back({icon, all, text, details});
        });
        return window;
    }

    std::unique_ptr<window::Oplever> loadedWindow() {
        auto window = builtWindow();
        window->Form_Load();
        return window;
    }

    TempFolder temp;
    ScratchRegister scratch;
    std::vector<ShownMessage> messages;

  private:
    QString previousFolder_;
};

inline void makeFolder(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

inline // Where the frame draws its caption.
    QRect
    frameCaption(const QGroupBox& frame) {
    QStyleOptionGroupBox option;
    option.initFrom(&frame);
    option.text = frame.title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = frame.alignment();
    return frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                         &frame);
}

} // namespace oplever::test
