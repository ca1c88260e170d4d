#pragma once

#include "common/translation.h"

#include <QString>
#include <exception>
#include <string>

namespace oplever {

// Stable failure numbers. They appear in messages and in the README, so a
// number keeps its meaning for ever: add new ones, never renumber.
enum class FailureCode : int {
    // Text rules and usage
    ArgumentFailure = 5, // a text operation got a count below 0 or a position below 1
    SettingInvalid = 6,  // an option or environment setting cannot be used

    // Register
    RegisterMissing = 10,      // the register file or database does not exist
    RegisterUnreachable = 11,  // the server or file cannot be reached or read
    RegisterLoginRefused = 12, // the server refused the user or password
    RegisterTableMissing = 13,
    RegisterFieldMissing = 14,
    RegisterIndexMissing = 15,
    RegisterExists = 16,  // init-register found the tables already there
    RegisterRefused = 17, // the engine refused a statement
    RegisterLocked = 18,  // another workstation held a lock for too long
    RegisterDriverMissing = 19,
    DrawingAlreadyRegistered = 34, // the unique index met a name stored meanwhile
    DrawingMissing = 36,           // a record to take out again was not in the register

    // Start of a run
    BatchNumberOverflow = 20,
    ExportRootUnavailable = 21,
    ExportFolderExists = 22,
    ExportFolderUnavailable = 23,

    // Intake
    TiffNameRefused = 30,
    FolderUnreadable = 31,
    MoveTargetExists = 32,
    MoveFailed = 33,
    RunStopped = 35, // the operator stopped the run; what was done stays done

    // Delivery list
    BatchTextUnsafe = 40,
    DeliveryWriteFailed = 41,
    DataFolderMissing = 42,

    // Window navigation
    DriveNotReady = 50,
};

// A failure: a stable number and a text naming the object and the cause.
class Failure : public std::exception {
  public:
    // `text` says in plain words what happened and what to do; `cause`, where
    // given, is the technical cause an engine or the system gave.
    Failure(FailureCode code, QString text, QString cause = {});

    // A failure whose remedy is a command or a setting of the command line:
    // `text` says what happened, `commandAdvice` what to run or set. The
    // command line shows them together; the window tells the operator what
    // to ask for and keeps the advice for its details (operatorMessage).
    static Failure withCommandAdvice(FailureCode code, const QString& text,
                                     const QString& commandAdvice, const QString& cause = {});

    FailureCode code() const { return code_; }
    int number() const { return static_cast<int>(code_); }
    // The plain text (and any command advice) followed by the cause.
    const QString& text() const { return full_; }
    // What happened, without the command advice and the cause.
    const QString& plainText() const { return plain_; }
    // What to run or set on the command line; empty where not given.
    const QString& commandAdvice() const { return advice_; }
    const QString& cause() const { return cause_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

    // The same failure, with `more` said after its plain text (before the cause).
    Failure withMore(const QString& more) const;

  private:
    FailureCode code_;
    QString plain_;
    QString advice_;
    QString cause_;
    QString full_;
    std::string utf8_;
};

// The one place that turns a failure into what the user reads.
QString userMessage(const Failure& failure);

// A failure as the window shows it: the main text, and details for whoever
// looks further (empty where there are none).
struct OperatorMessage {
    QString text;
    QString details;
};

// For the operator at the window: where the remedy is a command-line matter
// the operator does not handle (failures 10 and 42), the main text says whom
// to ask and the details keep the command advice and the cause. Any other
// failure reads as userMessage() gives it.
OperatorMessage operatorMessage(const Failure& failure);

// A plain message followed, once, by the technical cause that an engine or the
// system gave, for whoever looks further: "... Cause: disk full".
QString withCause(const QString& message, const QString& cause);

// Quotes a path or value for a message.
QString quoted(const QString& text);

// The text with its control characters written as \xNN, so that a value shown
// on a terminal or in a message cannot move the cursor or hide what follows.
QString visible(const QString& text);

} // namespace oplever
