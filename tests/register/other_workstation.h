#pragma once

// Another workstation on a connection of its own, for the races between
// two workstations on one register.

#include "support/lasting_thread.h"
#include "support/test_support.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace oplever::test {

struct Step {
    QString sql;
    QVariantList values;
};

// Another workstation on a connection of its own: runs `before`, holds until
// our statement waits for it, then runs `after`.
class OtherWorkstation {
  public:
    OtherWorkstation(const RegisterLocation& location, std::vector<Step> before,
                     std::vector<Step> after)
        : location_(location), before_(std::move(before)), after_(std::move(after)),
          thread_([this] { work(); }) {}

    ~OtherWorkstation() { finish(); }

    // Runs `before` and returns once it has.
    void start() {
        started_ = true;
        start_.set_value();
        held_.get_future().wait();
    }

    // Waits for the other workstation to end; gives what went wrong there, if anything.
    std::string finish() {
        if (thread_.joinable()) {
            if (!started_) {
                start_.set_value();
            }
            thread_.join();
        }
        return problem_;
    }

    // Whether our statement was seen waiting for this one (PostgreSQL shows it).
    bool ourWaitSeen() const { return ourWaitSeen_; }

  private:
    void exec(QSqlQuery& query, const Step& step) {
        bool done = false;
        if (step.values.isEmpty()) {
            done = query.exec(step.sql); // BEGIN and COMMIT cannot be prepared on every engine
        } else {
            query.prepare(step.sql);
            for (const QVariant& value : step.values) {
                query.addBindValue(value);
            }
            done = query.exec();
        }
        if (!done) {
            problem_ +=
                query.lastError().text().toStdString() + " in " + step.sql.toStdString() + "; ";
        }
    }

    void waitForOurStatement() {
        if (location_.engine == Engine::Sqlite) {
            // SQLite shows no waiting writer; ours waits on the busy timeout.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return;
        }
        const QString name = QStringLiteral("other-workstation-monitor");
        {
            QSqlDatabase monitor = addRegisterConnection(location_, name);
            monitor.open();
            QSqlQuery query(monitor);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!ourWaitSeen_ && std::chrono::steady_clock::now() < deadline) {
                if (query.exec(
                        QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                       "current_database() AND application_name = 'oplever' AND "
                                       "wait_event_type = 'Lock'")) &&
                    query.next() && query.value(0).toInt() > 0) {
                    ourWaitSeen_ = true;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
            query.finish();
            monitor.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    void work() {
        start_.get_future().wait();
        if (!started_) {
            return;
        }
        const QString name = QStringLiteral("other-workstation");
        {
            QSqlDatabase db = addRegisterConnection(location_, name);
            if (!db.open()) {
                problem_ = db.lastError().text().toStdString();
                held_.set_value();
                return;
            }
            {
                QSqlQuery query(db);
                for (const Step& step : before_) {
                    exec(query, step);
                }
                held_.set_value();
                waitForOurStatement();
                for (const Step& step : after_) {
                    exec(query, step);
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    RegisterLocation location_;
    std::vector<Step> before_;
    std::vector<Step> after_;
    std::atomic<bool> started_ = false;
    std::atomic<bool> ourWaitSeen_ = false;
    std::string problem_;
    std::promise<void> start_;
    std::promise<void> held_;
    test::LastingThread thread_;
};

} // namespace oplever::test
