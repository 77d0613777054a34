/*
 * Tests a window class registered with the runtime: its implicit window is made once, with a fixed
 * size, its flags and its colour; its class keeps every operation of the base class first and adds
 * its own after them; it is refused off the main thread; closing it quits with zero; and a call by
 * name picks an operation by its argument types. The fixture starts the runtime and the program
 * services before each test and ends the runtime after it. Paint and PaintOwn register two
 * operations of one name so that the lookup by name can be checked apart from the window.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <thread>

#include "TestSupport.h"
#include "runtime/ClassRegistry.h"
#include "runtime/Runtime.h"
#include "runtime/Trace.h"
#include "shell/Startup.h"
#include "ui/EventLoop.h"
#include "window/WindowVelloran.h"

namespace {
class WindowClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RuntimeInit takes writable strings, so the program name is copied into a local array
        // rather than passed as a literal; argv ends with a null entry, as argc 1 needs.
        char name[] = "Velloran";
        char* argv[] = {name, nullptr};
        RuntimeInit(1, argv);
        StartProgramServices();
    }
    void TearDown() override { RuntimeExit(); }
};

// Two operations of one name, and a subclass that overrides one of them.
class Paint : public Object {
public:
    static const ClassInfo& ClassObject() {
        // A class already registered by an earlier call is returned as it is, so calling
        // ClassObject again never registers Paint twice.
        if (const ClassInfo* cls = RuntimeFindClass("Paint")) return *cls;
        return ClassBuilder("Paint", nullptr, [] { return std::make_shared<Paint>(); })
            .Virtual(Virtual("Invalidate", &Paint::Invalidate))
            .Virtual(Virtual("Invalidate", &Paint::InvalidateRect))
            .Register();
    }
    void Invalidate(bool erase) { calls.push_back("whole " + std::to_string(erase)); }
    void InvalidateRect(int32_t left, int32_t, int32_t, int32_t, bool) {
        calls.push_back("at " + std::to_string(left));
    }
    std::vector<std::string> calls;
};

class PaintOwn : public Paint {
public:
    static const ClassInfo& ClassObject() {
        if (const ClassInfo* cls = RuntimeFindClass("PaintOwn")) return *cls;
        // Taking Paint's class as the base registers Paint first. Only the bool form of
        // "Invalidate" is overridden here, so the form with a rectangle stays Paint's own
        // InvalidateRect.
        return ClassBuilder("PaintOwn", &Paint::ClassObject(), [] { return std::make_shared<PaintOwn>(); })
            .Virtual(Virtual("Invalidate", &PaintOwn::OwnInvalidate))
            .Register();
    }
    void OwnInvalidate(bool erase) { calls.push_back("own " + std::to_string(erase)); }
};

// Names are kept in vtable order and duplicates are not merged, so a comparison of these lists
// checks the layout of the table itself.
std::vector<std::string> VirtualNames(const ClassInfo& cls) {
    std::vector<std::string> names;
    for (const auto& op : cls.vtable) names.push_back(op.name);
    return names;
}
}  // namespace

TEST_F(WindowClassTest, TheImplicitWindowIsMadeOnceAndCarriesItsDesignTimeProperties) {
    Ref<WindowVelloran> window = ImplicitWindowVelloran();
    // A second call returns the same object, and the runtime holds exactly one window.
    EXPECT_EQ(ImplicitWindowVelloran(), window);
    EXPECT_EQ(RuntimeWindows().size(), 1u);

    const QWidget* widget = window->Widget();
    EXPECT_EQ(widget->windowTitle(), "Velloran");
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->size(), QSize(282, 326));
    EXPECT_EQ(widget->minimumSize(), QSize(282, 326));  // it cannot be resized
    EXPECT_EQ(widget->maximumSize(), QSize(282, 326));
    const Qt::WindowFlags flags = widget->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowFullscreenButtonHint);
    EXPECT_FALSE(widget->autoFillBackground());  // no background colour of its own
    EXPECT_EQ(window->BackColor(), (Color{0xE2, 0xE2, 0xE2}));
    EXPECT_EQ(window->MacProcId(), 0);
}

TEST_F(WindowClassTest, TheClassHooksThreeEventsAndKeepsTheBaseOperationsFirst) {
    const ClassInfo& cls = WindowVelloran::ClassObject();
    EXPECT_EQ(cls.name, "WindowVelloran.WindowVelloran");
    EXPECT_EQ(cls.base, &Window::ClassObject());
    EXPECT_EQ(cls.events.size(), 33u);
    EXPECT_EQ(cls.eventHooks, (std::vector<std::pair<std::string, std::string>>{
                                  {"Layout", "Layout"}, {"CreateControls", "CreateControls"}, {"Close", "Event_Close"}}));

    const std::vector<std::string> base = VirtualNames(Window::ClassObject());
    ASSERT_EQ(base.size(), 35u);
    EXPECT_EQ(base.front(), "AcceptFileDrop");
    EXPECT_EQ(base.back(), "__New");
    const std::vector<std::string> all = VirtualNames(cls);
    // The base's 35 names must be the first 35 of the subclass's list, in the same order.
    EXPECT_TRUE(std::equal(base.begin(), base.end(), all.begin()));
    // The class's own operations start right after the inherited ones, at index 35.
    EXPECT_EQ(all[35], "Layout");

    ASSERT_FALSE(cls.members.empty());
    EXPECT_EQ(cls.members.front().name, "Layout");
    for (const Member& member : cls.members) {
        ASSERT_FALSE(member.attributes.empty()) << member.name;
        EXPECT_EQ(member.attributes.front().name, "__Scope");
        EXPECT_EQ(member.attributes.front().value, "Public");
    }
}

TEST_F(WindowClassTest, AWindowIsNotMadeOffTheMainThread) {
    bool refused = false;
    // The thread is joined before refused is read, so the flag is set only by the exception thrown
    // inside it.
    std::thread([&] {
        try {
            ImplicitWindowVelloran();
        } catch (const ThreadAccessingUIException&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    // The refused attempt registers no implicit window under the class's name.
    EXPECT_EQ(RuntimeGetImplicitWindow("WindowVelloran.WindowVelloran"), nullptr);
}

TEST_F(WindowClassTest, ClosingTheWindowAsksTheApplicationToQuitWithZero) {
    // The code is 7 beforehand, so the 0 that RuntimeExit returns can only come from the close.
    RuntimeSetQuitCode(7);  // so that only the close can make it 0
    ImplicitWindowVelloran()->Widget()->close();
    EXPECT_EQ(RuntimeExit(), 0);
    const auto& calls = RuntimeTraceLog();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ApplicationQuit 0"), calls.end());
}

// A call by name takes the operation of that name whose parameters fit its arguments, the
// subclass's own before the inherited one; arguments that fit none of them are refused.
TEST_F(WindowClassTest, AnOperationIsCalledByItsNameAndTheArgumentsItTakes) {
    Ref<WindowVelloran> window = ImplicitWindowVelloran();
    EXPECT_NO_THROW((CallVirtual<void, bool>(*window, "Invalidate", true)));
    EXPECT_NO_THROW(
        (CallVirtual<void, int32_t, int32_t, int32_t, int32_t, bool>(*window, "Invalidate", 0, 0, 10, 10, false)));
    // With no arguments, one int32_t, or a bool result instead of void, no registered form of
    // "Invalidate" fits, so the call raises IllegalCastException; an unknown name raises
    // UnsupportedOperationException instead.
    EXPECT_THROW((CallVirtual<void>(*window, "Invalidate")), IllegalCastException);
    EXPECT_THROW((CallVirtual<void, int32_t>(*window, "Invalidate", 1)), IllegalCastException);
    EXPECT_THROW((CallVirtual<bool, bool>(*window, "Invalidate", true)), IllegalCastException);
    EXPECT_THROW((CallVirtual<void, bool>(*window, "Invalid", true)), UnsupportedOperationException);

    for (const ClassInfo* cls : {&Paint::ClassObject(), &PaintOwn::ClassObject()}) {
        SCOPED_TRACE(cls->name);
        Ref<Object> paint = RuntimeNewObject(*cls);
        CallVirtual<void, bool>(*paint, "Invalidate", true);
        CallVirtual<void, int32_t, int32_t, int32_t, int32_t, bool>(*paint, "Invalidate", 7, 0, 10, 10, false);
        // For Paint the bool call records "whole 1"; for PaintOwn its override records "own 1".
        // The rectangle call records "at 7" for both, since that form is inherited.
        const std::string whole = cls == &Paint::ClassObject() ? "whole 1" : "own 1";
        EXPECT_EQ(RuntimeCheckCast<Paint>(paint)->calls, (std::vector<std::string>{whole, "at 7"}));
    }
}
