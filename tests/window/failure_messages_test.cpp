// Failures whose remedy is a command-line matter, as the window tells them:
// the operator reads whom to ask, the command advice waits in the details,
// and the command line keeps its wording.
#include "delivery/delivery_list.h"
#include "register/register.h"
#include "window/batch_box.h"
#include "window_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace oplever;
using namespace oplever::test;
using namespace oplever::window;

namespace {

// Anything a person could only type at a command line.
bool namesTheCommandLine(const QString& text) {
    // Matches a long option (two dashes and a lowercase letter), an OPLEVER_ environment name, or
    // the two command names. For example, "--data-dir" and "OPLEVER_REGISTER" both match. It is
    // static, so the pattern is built once.
    static const QRegularExpression commandLine(
        QStringLiteral("--[a-z]|OPLEVER_[A-Z]|init-register|createdb"));
    return text.contains(commandLine);
}

// One parameter row. fail yields the failure it provoked, or nothing if the call succeeded.
// commandLine holds %1, which the test fills with the work folder.
struct AdviceCase {
    const char* name;
    // Makes the failure in `work`, a folder of its own.
    std::function<std::optional<Failure>(const QString& work)> fail;
    FailureCode code;
    QString named;       // the object the main text names
    QString commandLine; // the command line's whole message, as before
    QString details;     // the command advice the window keeps for its details
    QString ask;         // what the operator is told to do
};

// Lets googletest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const AdviceCase& c, std::ostream* os) {
    *os << c.name;
}

const QString kAskForRegister = QStringLiteral("Ask the administrator to create the register.");
const QString kAskForDataFolder = QStringLiteral("Ask the administrator to set the data folder.");

// The work folder is fresh, so the register file it names does not exist when opened.
std::optional<Failure> openRegister(const QString& work) {
    return failureOf(
        [&] { Register::open(RegisterLocation::parse(work + QStringLiteral("/Zwm_tek.sqlite"))); });
}

// Only the data folder is meant to fail here: the scratch register is a new SQLite one, opened
// just for this write of batch 07.
std::optional<Failure> deliverInto(const QString& dataDir) {
    ScratchRegister scratch(Engine::Sqlite);
    return failureOf([&] {
        delivery::writeDeliveryList(*Register::open(scratch.location()), dataDir,
                                    QStringLiteral("07"));
    });
}

const AdviceCase kAdviceCases[] = {
    {"RegisterFileMissing", openRegister, FailureCode::RegisterMissing,
     QStringLiteral("/Zwm_tek.sqlite\""),
     QStringLiteral("Failure 10: The register file \"%1/Zwm_tek.sqlite\" does not exist. Check "
                    "the setting --register (OPLEVER_REGISTER), or create an empty register "
                    "with: oplever init-register"),
     QStringLiteral("Check the setting --register (OPLEVER_REGISTER), or create an empty "
                    "register with: oplever init-register"),
     kAskForRegister},
    {"DataFolderMissing",
     [](const QString& work) { return deliverInto(work + QStringLiteral("/data")); },
     FailureCode::DataFolderMissing, QStringLiteral("/data\""),
     QStringLiteral("Failure 42: The data folder \"%1/data\" does not exist. Check the setting "
                    "--data-dir (OPLEVER_DATA_DIR)."),
     QStringLiteral("Check the setting --data-dir (OPLEVER_DATA_DIR)."), kAskForDataFolder},
    {"DataFolderIsAFile",
     [](const QString& work) {
         // A plain file takes the folder's place, so the code is the same as a missing folder, but
         // the message says "is not a folder".
         writeFile(work + QStringLiteral("/data"), "not a folder");
         return deliverInto(work + QStringLiteral("/data"));
     },
     FailureCode::DataFolderMissing, QStringLiteral("/data\""),
     QStringLiteral("Failure 42: The data folder \"%1/data\" is not a folder. Check the setting "
                    "--data-dir (OPLEVER_DATA_DIR)."),
     QStringLiteral("Check the setting --data-dir (OPLEVER_DATA_DIR)."), kAskForDataFolder},
};

class CommandAdviceTest : public testing::TestWithParam<AdviceCase> {};

// The operator's text must carry no command-line words, start with "Failure N: ", name the object
// and end with whom to ask. The command advice moves into the details, and userMessage keeps the
// full wording.
TEST_P(CommandAdviceTest, TheWindowSaysWhomToAskAndKeepsTheCommandForTheDetails) {
    const AdviceCase& c = GetParam();
    TempFolder work;
    const std::optional<Failure> failure = c.fail(work.path());
    ASSERT_TRUE(failure.has_value());
    ASSERT_EQ(failure->code(), c.code);

    const OperatorMessage shown = operatorMessage(*failure);
    EXPECT_FALSE(namesTheCommandLine(shown.text)) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Failure %1: ").arg(failure->number())))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(c.named)) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.endsWith(c.ask)) << shown.text.toStdString();
    EXPECT_EQ(shown.details, c.details);
    // The command line says it as before.
    EXPECT_EQ(userMessage(*failure), c.commandLine.arg(work.path()));
}

INSTANTIATE_TEST_SUITE_P(Failures, CommandAdviceTest, testing::ValuesIn(kAdviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs only with a Postgres server. A database name that does not exist gives RegisterMissing with
// the server's own cause. That cause stays out of the main text and is joined to the advice in the
// details by withCause.
TEST(WindowMessagesTest, AMissingServerDatabaseKeepsTheServersWordsForTheDetails) {
    OPLEVER_REQUIRE_ENGINE(Engine::Postgres);
    RegisterLocation location = *postgresServer();
    location.database = QStringLiteral("no_such_register");
    const std::optional<Failure> failure = failureOf([&] { Register::open(location); });
    ASSERT_TRUE(failure.has_value());
    ASSERT_EQ(failure->code(), FailureCode::RegisterMissing);

    const OperatorMessage shown = operatorMessage(*failure);
    EXPECT_FALSE(namesTheCommandLine(shown.text)) << shown.text.toStdString();
    EXPECT_FALSE(shown.text.contains(failure->cause())) << "the server's words are details";
    EXPECT_TRUE(shown.text.contains(QStringLiteral("no_such_register")))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.endsWith(kAskForRegister)) << shown.text.toStdString();
    EXPECT_EQ(shown.details, withCause(QStringLiteral("Create it on the server (createdb), then "
                                                      "run oplever init-register."),
                                       failure->cause()));
    EXPECT_TRUE(userMessage(*failure).contains(
        QStringLiteral("does not exist. Create it on the server (createdb), then run oplever "
                       "init-register. Cause: ")))
        << userMessage(*failure).toStdString();
}

// A code without reworded advice passes through unchanged: the window shows the command-line text,
// --register included, and has no details.
TEST(WindowMessagesTest, OtherFailuresReadInTheWindowAsOnTheCommandLine) {
    const Failure unreachable(FailureCode::RegisterUnreachable,
                              QStringLiteral("The register \"x\" is not a file. Check the "
                                             "setting --register (OPLEVER_REGISTER)."),
                              QStringLiteral("disk full"));
    const OperatorMessage shown = operatorMessage(unreachable);
    EXPECT_EQ(shown.text, userMessage(unreachable));
    EXPECT_TRUE(shown.details.isEmpty());
}

// The data folder is removed after 07 is chosen, so the click meets a missing folder through the
// window itself.
TEST(WindowMessagesTest, OpleverenWithoutTheDataFolderTellsTheOperatorWhomToAsk) {
    WindowFixture fixture;
    fixture.scratch.exec(QStringLiteral("INSERT INTO batch (batchnummer) VALUES ('07')"));
    auto window = fixture.loadedWindow();
    window->show();
    window->Combo1->setCurrentIndex(1);
    QTest::keyClick(window->Combo1, Qt::Key_Up); // 07, from the list
    ASSERT_TRUE(QDir(fixture.dataDir()).removeRecursively());

    window->Command2->click();

    ASSERT_EQ(fixture.messages.size(), 1u);
    const ShownMessage& shown = fixture.messages[0];
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    EXPECT_FALSE(namesTheCommandLine(shown.main)) << shown.main.toStdString();
    EXPECT_TRUE(shown.main.contains(quoted(fixture.dataDir()))) << shown.main.toStdString();
    EXPECT_TRUE(shown.main.endsWith(kAskForDataFolder)) << shown.main.toStdString();
    EXPECT_EQ(shown.details, QStringLiteral("Check the setting --data-dir (OPLEVER_DATA_DIR)."));
    // The failure must not be met by creating the folder.
    EXPECT_FALSE(QFileInfo::exists(fixture.dataDir())) << "the window makes no data folder";
}

} // namespace
