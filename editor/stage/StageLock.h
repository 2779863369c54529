#pragma once
// The one lock of the stage. It serialises the stage records (`_buttons`) and the
// environment of the last run (`_env`) between the window thread and the thread of a
// click or touch body.
//
// The rule:
//  - A body thread takes the body turn and then the lock before it runs its body, and
//    gives both back when the body ends. The turn keeps two bodies from interleaving; the
//    lock keeps a body and the window apart.
//  - While a body sleeps in `wait` or waits for an answer to `input`, it lets go of the
//    lock (the editor's host services call `sleep_released` and `Release`), and takes it
//    again before its next statement. It keeps its turn meanwhile.
//  - The window thread never waits for the lock: it only tries it, and when a body holds
//    it, the redraw, frame or touch check is tried again a few milliseconds later. So the
//    window never freezes behind a busy body, and slides go on while a body waits.
//
// No Qt here: the rule is tested on its own under ThreadSanitizer.

#include <mutex>

class StageLock {
public:
    StageLock() = default;
    StageLock(const StageLock&) = delete;
    StageLock& operator=(const StageLock&) = delete;

    // Window thread: takes the lock when it is free; false when a body holds it. True
    // without locking again when this thread already holds it (a step inside a step).
    bool try_enter();
    void leave();

    // Whether the calling thread holds this lock.
    bool held_here() const;

    // A body's whole run: its turn, then the lock, both held until the scope ends.
    class BodyScope {
    public:
        explicit BodyScope(StageLock& lock);
        ~BodyScope();
        BodyScope(const BodyScope&) = delete;
        BodyScope& operator=(const BodyScope&) = delete;

    private:
        StageLock& _lock;
        std::unique_lock<std::mutex> _turn;
    };

    // Lets go of the lock the calling thread holds, if any, until the scope ends; the
    // lock is taken again then (a short wait at most: the window holds it one frame).
    class Release {
    public:
        Release();
        ~Release();
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;

    private:
        StageLock* _released = nullptr;
    };

    // Sleeps for `seconds` on the calling thread with its stage lock let go.
    static void sleep_released(double seconds);

private:
    void _take();
    void _give_back();

    std::mutex _stage;
    std::mutex _turn;
};
