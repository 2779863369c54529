/*
 * Runs one click or touch body, either on the caller's thread through run_body or on a detached
 * thread that hands the outcome to a callback. It also counts the detached threads still alive in
 * the process. run_body turns any thrown exception into a failure text, so callers always get an
 * outcome.
 */
#include "run/body_thread.h"

#include <atomic>
#include <exception>
#include <thread>

namespace {

std::atomic<int> g_body_threads{0};

}  // namespace

BodyOutcome run_body(const BodyJob& job) {
    BodyOutcome outcome;
    try {
        const StageLock::BodyScope hold(*job.lock);
        vok::StageList& stage = *job.stage;
        // A click body declares its objects into a throwaway list while searching the stage. A
        // touch body declares straight into the stage records.
        if (job.kind == BodyJob::Kind::click) {
            vok::StageList declared;
            outcome.error = vok::run_handler(job.body, *job.env, outcome.output, declared, &stage, &outcome.moves,
                                             &outcome.popups);
        } else {
            outcome.error = vok::run_handler(job.body, *job.env, outcome.output, stage, &stage, &outcome.moves,
                                             &outcome.popups);
        }
    } catch (const std::exception& failure) {
        outcome.failure = failure.what();
    } catch (...) {
        outcome.failure = "unknown failure";
    }
    return outcome;
}

int body_threads_alive() {
    return g_body_threads.load();
}

void start_body_thread(BodyJob job, std::function<void(BodyOutcome)> done) {
    // The count rises before the thread exists, so it is never under the true number. If the
    // thread cannot start, it is undone and the error rethrown.
    ++g_body_threads;
    try {
        std::thread([job = std::move(job), done = std::move(done)]() mutable {
            BodyOutcome outcome = run_body(job);
            try {
                done(std::move(outcome));
            } catch (...) {
                // The window side is gone; nothing is left to tell.
            }
            // The records and the environment are let go here, outside the lock.
            job = BodyJob();
            done = nullptr;
            --g_body_threads;
        }).detach();
    } catch (...) {
        --g_body_threads;
        throw;
    }
}
