// The vtable slot of every runtime method the panel calls, read from the declarations as the
// compiler lays them out, against the slot numbers taken from the vendor's interface order.
// A method added, dropped or moved in the hand-written declarations shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "launcher/web/WebView2Interfaces_win.h"

namespace {

// g++ (Itanium C++ ABI) stores a pointer to a virtual member function as 1 + the byte offset
// of its vtable entry.
template <typename Method>
int SlotOf(Method method) {
    // The check makes any other representation fail to build instead of yielding wrong slots; the
    // second word, the this-adjustment, is never read.
    static_assert(sizeof(Method) == 2 * sizeof(uintptr_t), "pointer to member function is two words");
    uintptr_t words[2] = {};
    // Copying the bytes reads the representation without casting the member pointer itself.
    std::memcpy(words, &method, sizeof(words));
    // A non-virtual function gives -1, which matches no expected slot, so it fails the comparison
    // instead of passing by chance.
    if ((words[0] & 1) == 0) return -1;  // not a virtual function
    // Example: slot 3 on a 64-bit build has byte offset 24, so the word is 25 and (25 - 1) / 8 =
    // 3; on 32-bit the word is 13 and (13 - 1) / 4 = 3.
    return static_cast<int>((words[0] - 1) / sizeof(void*));
}

// Slots 0 to 2 of every COM interface belong to the three IUnknown methods, so the first method an
// interface declares is expected at 3. ICoreWebView2_2, _3 and _4 are expected past the base's
// slots because a single-inheritance vtable extends its base's.
TEST(WebView2Interfaces, CalledMethodsSitInTheVendorsSlots) {
    // Each case carries its own name, so a failure names the method rather than only printing two
    // numbers.
    const struct {
        const char* name;
        int slot;
        int expected;
    } cases[] = {
        {"EnvironmentCompletedHandler::Invoke",
         SlotOf(&ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke), 3},
        {"ControllerCompletedHandler::Invoke", SlotOf(&ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke),
         3},
        {"NavigationStartingEventHandler::Invoke", SlotOf(&ICoreWebView2NavigationStartingEventHandler::Invoke), 3},
        {"Environment::CreateCoreWebView2Controller", SlotOf(&ICoreWebView2Environment::CreateCoreWebView2Controller),
         3},
        {"Controller::put_IsVisible", SlotOf(&ICoreWebView2Controller::put_IsVisible), 4},
        {"Controller::put_Bounds", SlotOf(&ICoreWebView2Controller::put_Bounds), 6},
        {"Controller::Close", SlotOf(&ICoreWebView2Controller::Close), 24},
        {"Controller::get_CoreWebView2", SlotOf(&ICoreWebView2Controller::get_CoreWebView2), 25},
        {"WebView::get_Settings", SlotOf(&ICoreWebView2::get_Settings), 3},
        {"WebView::Navigate", SlotOf(&ICoreWebView2::Navigate), 5},
        {"WebView::add_NavigationStarting", SlotOf(&ICoreWebView2::add_NavigationStarting), 7},
        {"WebView::remove_NavigationStarting", SlotOf(&ICoreWebView2::remove_NavigationStarting), 8},
        {"WebView::add_NewWindowRequested", SlotOf(&ICoreWebView2::add_NewWindowRequested), 44},
        {"WebView::remove_NewWindowRequested", SlotOf(&ICoreWebView2::remove_NewWindowRequested), 45},
        {"WebView::remove_WindowCloseRequested", SlotOf(&ICoreWebView2::remove_WindowCloseRequested), 60},
        {"WebView2::get_Environment", SlotOf(&ICoreWebView2_2::get_Environment), 67},
        {"WebView3::ClearVirtualHostNameToFolderMapping",
         SlotOf(&ICoreWebView2_3::ClearVirtualHostNameToFolderMapping), 72},
        {"WebView4::add_DownloadStarting", SlotOf(&ICoreWebView2_4::add_DownloadStarting), 75},
        {"WebView4::remove_DownloadStarting", SlotOf(&ICoreWebView2_4::remove_DownloadStarting), 76},
        {"Settings::put_IsStatusBarEnabled", SlotOf(&ICoreWebView2Settings::put_IsStatusBarEnabled), 10},
        {"Settings::put_AreDevToolsEnabled", SlotOf(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12},
        {"Settings::put_AreDefaultContextMenusEnabled",
         SlotOf(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled), 14},
        {"NewWindowRequestedEventHandler::Invoke", SlotOf(&ICoreWebView2NewWindowRequestedEventHandler::Invoke), 3},
        {"NewWindowRequestedEventArgs::get_Uri", SlotOf(&ICoreWebView2NewWindowRequestedEventArgs::get_Uri), 3},
        {"NewWindowRequestedEventArgs::put_Handled", SlotOf(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled),
         6},
        {"DownloadStartingEventHandler::Invoke", SlotOf(&ICoreWebView2DownloadStartingEventHandler::Invoke), 3},
        {"DownloadStartingEventArgs::put_Cancel", SlotOf(&ICoreWebView2DownloadStartingEventArgs::put_Cancel), 5},
        {"DownloadStartingEventArgs::put_Handled", SlotOf(&ICoreWebView2DownloadStartingEventArgs::put_Handled), 9},
        {"NavigationStartingEventArgs::get_Uri", SlotOf(&ICoreWebView2NavigationStartingEventArgs::get_Uri), 3},
        {"NavigationStartingEventArgs::put_Cancel", SlotOf(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8},
    };
    // The loop does not stop at a mismatch; every wrong slot is reported in one run.
    for (const auto& item : cases) EXPECT_EQ(item.slot, item.expected) << item.name;
    // The by-value arguments keep their sizes on the stack.
    EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
    // RECT is four 32-bit LONGs, 4 × 4 = 16 bytes; a different size would shift every argument
    // after it in a by-value call.
    EXPECT_EQ(sizeof(RECT), 16u);
}

}  // namespace
