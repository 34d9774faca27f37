/*
 * Checks when delayed calls and coroutine routines run as frames pass, and that they stop once
 * their component is gone. A test component registers methods by name for Invoke and notes each
 * call or routine step with the clock's frame count and time. The tests advance the engine by
 * whole frames and read the notes back. Where the component is destroyed on the way, a journal
 * outside it takes the same notes, because its own list goes with it.
 */
#include <gtest/gtest.h>

#include "platform/core/Routine.h"
#include "platform/host/HeadlessEngine.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

// Records when its methods and routine steps ran, as (what, frame, time).
class Timed : public Component {
public:
    struct Mark {
        std::string what;
        uint64_t frame;
        double time;
    };
    std::vector<Mark> marks;
    // What ran, also kept outside the component, for the calls after it is gone.
    std::vector<std::string>* journal = nullptr;

    // Invoke reaches methods by these names; a name not registered here ends up in the error log.
    void Reflect(Reflector& r) override {
        r.Method("Close", [this] { Mark_("Close"); });
        r.Method("Open", [this] { Mark_("Open"); });
        r.Method("SelfDestruct", [this] {
            Mark_("SelfDestruct");
            GetScene().Destroy(&GetNode());
        });
    }
    void Mark_(const std::string& what) {
        const Clock& c = GetEngine().GetClock();
        marks.push_back({what, c.FrameCount(), c.Time()});
        if (journal != nullptr) journal->push_back(what);
    }
    // Leaves count + 1 marks: step0 at once when started, then one after each wait. Steps(0, 2)
    // gives step0, step1 and end.
    Routine Steps(float wait, int count) {
        for (int i = 0; i < count; ++i) {
            Mark_("step" + std::to_string(i));
            co_await Wait(wait);
        }
        Mark_("end");
    }
    Routine StopsItself() {
        Mark_("before");
        // Stopping does not cut the running step short: it goes on to the co_await and is not
        // resumed from there.
        StopAllRoutines();
        co_await Wait(0.0f);
        Mark_("after");  // never reached
    }
    bool Has(const std::string& what) const {
        for (auto& m : marks)
            if (m.what == what) return true;
        return false;
    }
    // The pointer leads into marks, so a later Mark_ may leave it dangling.
    const Mark* Find(const std::string& what) const {
        for (auto& m : marks)
            if (m.what == what) return &m;
        return nullptr;
    }
};

class SchedulerTest : public EngineFixture {
protected:
    // The base fixture is built first, so the scene already exists here.
    Timed* timed = scene.CreateNode("T")->AddComponent<Timed>();
};

TEST_F(SchedulerTest, DelayedCallFiresInTheFirstFrameAtOrAfterItsTime) {
    struct Case {
        float frame;
        float delay;
    };
    // Each delay is a whole number of frames: 1.1 s is 66 frames of 1/60 s or 33 of 1/30 s, 0.5 s
    // is 25 of 0.02 s, and 0.75 s is 45 of 1/60 s. The due time thus falls right on a frame, where
    // rounding could make the call a frame late.
    for (Case c : {Case{1.0f / 60, 1.1f}, Case{1.0f / 30, 1.1f}, Case{0.02f, 0.5f},
                   Case{1.0f / 60, 0.75f}}) {
        // A new engine for each case, since the marked time is compared with the delay itself and
        // the clock must start from zero.
        HeadlessEngine e;
        Scene& s = e.ResetScene();
        auto* t = s.CreateNode("T")->AddComponent<Timed>();
        t->Invoke("Close", c.delay);
        for (int i = 0; i < 400 && !t->Has("Close"); ++i) e.Frame(c.frame);
        const Timed::Mark* m = t->Find("Close");
        ASSERT_NE(m, nullptr);
        EXPECT_GE(m->time + Clock::kDueTolerance, c.delay) << c.frame << " " << c.delay;
        // The line above rules out a call that is early; this one says that the frame before was
        // not yet due.
        EXPECT_LT(m->time - c.frame, c.delay - Clock::kDueTolerance) << c.frame << " " << c.delay;
    }
}

TEST_F(SchedulerTest, CallsRunInDueOrderThenInTheOrderAsked) {
    timed->Invoke("Open", 0.5f);
    timed->Invoke("Close", 0.2f);
    timed->Invoke("Open", 0.2f);
    Frames(60);
    // The two calls at 0.2 s run first, in the order they were asked for, though the 0.5 s call
    // was asked for before them.
    ASSERT_EQ(timed->marks.size(), 3u);
    EXPECT_EQ(timed->marks[0].what, "Close");
    EXPECT_EQ(timed->marks[1].what, "Open");
    EXPECT_EQ(timed->marks[0].frame, timed->marks[1].frame);
    EXPECT_EQ(timed->marks[2].what, "Open");
}

TEST_F(SchedulerTest, ZeroWaitResumesOnTheNextFrameNeverTheSame) {
    Frames(1);
    timed->StartRoutine(timed->Steps(0.0f, 2));
    ASSERT_EQ(timed->marks.size(), 1u);  // the first step ran at once
    const uint64_t launched = timed->marks[0].frame;
    Frames(1);
    ASSERT_EQ(timed->marks.size(), 2u);
    EXPECT_EQ(timed->marks[1].frame, launched + 1);
    Frames(1);
    ASSERT_EQ(timed->marks.size(), 3u);
    EXPECT_EQ(timed->marks[2].what, "end");
    EXPECT_EQ(engine.GetScheduler().RoutineCount(), 0u);
}

TEST_F(SchedulerTest, ZeroDelayCallRunsOnTheNextFrame) {
    Frames(1);
    timed->Invoke("Open", 0.0f);
    const uint64_t asked = engine.GetClock().FrameCount();
    Frames(1);
    ASSERT_EQ(timed->marks.size(), 1u);
    EXPECT_EQ(timed->marks[0].frame, asked + 1);
}

TEST_F(SchedulerTest, TimeScaleZeroStopsTimedWork) {
    timed->Invoke("Close", 0.1f);
    timed->StartRoutine(timed->Steps(0.1f, 1));
    engine.GetClock().SetTimeScale(0.0f);
    Frames(120);
    EXPECT_FALSE(timed->Has("Close"));
    EXPECT_FALSE(timed->Has("end"));
    engine.GetClock().SetTimeScale(1.0f);
    // 0.1 s is six frames of 1/60 s; the seventh leaves room for rounding. The 120 frames at scale
    // zero must not have counted.
    Frames(7);
    EXPECT_TRUE(timed->Has("Close"));
    EXPECT_TRUE(timed->Has("end"));
}

TEST_F(SchedulerTest, DestroyStopsRoutinesAndDelayedCalls) {
    std::vector<std::string> journal;
    timed->journal = &journal;
    timed->Invoke("Close", 0.1f);
    timed->StartRoutine(timed->Steps(0.1f, 5));
    Frames(5);  // the call and the routine's next step are due in the next frame
    EXPECT_EQ(engine.GetScheduler().RoutineCount(), 1u);
    ASSERT_EQ(journal, std::vector<std::string>{"step0"});
    scene.Destroy(&timed->GetNode());
    // Still readable memory until the frame ends; it must not be touched again.
    EXPECT_EQ(engine.GetScheduler().RoutineCount(), 1u);
    // The routine's next step falls due in this frame, but it was stopped by the destroy: it is
    // removed without being resumed.
    Frames(1);
    EXPECT_EQ(engine.GetScheduler().RoutineCount(), 0u);
    Frames(60);  // past every step's time: nothing more ran
    EXPECT_EQ(journal, std::vector<std::string>{"step0"});
}

TEST_F(SchedulerTest, ACallDueAfterItsNodeIsDestroyedInTheSameFrameIsDropped) {
    std::vector<std::string> journal;
    timed->journal = &journal;
    // Asked for before Close with the same delay, so it runs first and the destroy comes between
    // the two.
    timed->Invoke("SelfDestruct", 0.1f);
    timed->Invoke("Close", 0.1f);  // same frame, after the destroy: dropped
    timed->Invoke("Open", 0.2f);   // a later frame: dropped as well
    Ref<Timed> ref(timed);
    Frames(20);
    EXPECT_FALSE(ref);
    EXPECT_EQ(journal, std::vector<std::string>{"SelfDestruct"});
}

TEST_F(SchedulerTest, RoutineStoppedFromItsOwnStep) {
    timed->StartRoutine(timed->StopsItself());
    Frames(3);
    EXPECT_TRUE(timed->Has("before"));
    EXPECT_FALSE(timed->Has("after"));
    EXPECT_EQ(engine.GetScheduler().RoutineCount(), 0u);
}

TEST_F(SchedulerTest, CancelInvokeByMethod) {
    timed->Invoke("Close", 0.1f);
    timed->Invoke("Open", 0.1f);
    // Goes by method name, so Open stays although it is due at the same time.
    timed->CancelInvoke("Close");
    Frames(10);
    EXPECT_FALSE(timed->Has("Close"));
    EXPECT_TRUE(timed->Has("Open"));
}

TEST_F(SchedulerTest, UnknownMethodIsLogged) {
    timed->Invoke("Opne", 0.0f);
    Frames(2);
    EXPECT_TRUE(engine.GetErrorLog().Contains("no method 'Opne'"));
}

TEST_F(SchedulerTest, SceneUnloadDropsEverything) {
    std::vector<std::string> journal;
    timed->journal = &journal;
    timed->Invoke("Close", 0.1f);
    timed->StartRoutine(timed->Steps(0.1f, 3));
    // Outside a frame the scene is replaced at once. From here on timed points into the old scene
    // and must not be used.
    engine.ResetScene();
    EXPECT_EQ(engine.GetScheduler().RoutineCount(), 0u);
    // A component of the next scene is not reached by what the last one asked for.
    auto* next = engine.GetScene().CreateNode("T")->AddComponent<Timed>();
    next->journal = &journal;
    // 30 frames are 0.5 s, past the 0.1 s call and the 0.3 s of routine steps. Both components
    // write to the same journal, so a stray call on either would show.
    Frames(30);
    EXPECT_EQ(journal, std::vector<std::string>{"step0"});
    EXPECT_TRUE(next->marks.empty());
}

}  // namespace
}  // namespace boxpack::test
