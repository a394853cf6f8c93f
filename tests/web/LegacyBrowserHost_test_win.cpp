// The legacy browser host's COM table, called through its interfaces as a control would,
// and its embedding of the stand-in control (registered per user for CLSID_WebBrowser).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "launcher/web/LegacyBrowserHost_win.h"
#include "tests/support/TempFolder.h"
#include "tests/web/WebPanelTestSupport_win.h"
#include "tests/winkit/TestKit_win.h"

namespace {

const wchar_t kPageUrl[] = L"https://www.varkon.example/launcher";

// OLE on this thread, a parent window of 800 x 500 client pixels, the stand-in control and
// its record, and the emulation value of this program put back afterwards.
class LegacyHost : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        SetEnvironmentVariableW(L"RYN_TEST_WEBBROWSER_LOG", Record().c_str());
        RECT frame{0, 0, 800, 500};
        // Grows the rectangle by the window's frame and caption, so the client area comes out at
        // exactly 800 x 500.
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
        // The new host starts with one reference, which TearDown releases unless a test has
        // already freed it and set host_ to null.
        host_ = new LegacyBrowserHost();
    }
    void TearDown() override {
        if (host_) {
            host_->Close();
            host_->Release();
        }
        if (parent_) DestroyWindow(parent_);
        SetEnvironmentVariableW(L"RYN_TEST_WEBBROWSER_LOG", nullptr);
        OleUninitialize();
    }

    std::wstring Record() const { return scratch_.File(L"control.txt"); }
    // The emulation value is named after this program's file name.
    static std::wstring ProgramName() {
        wchar_t module[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
        const std::wstring full(module, length);
        // find_last_of returns npos when there is no backslash; npos + 1 wraps to 0, so the whole
        // path is used as the name.
        return full.substr(full.find_last_of(L'\\') + 1);
    }

    TempFolder scratch_;
    // Members are built before SetUp and destroyed after TearDown. The control's registration and
    // the saved emulation value are therefore in place for the whole test and restored afterwards.
    web_test::ScopedBrowserControl control_{testkit::ProgramPath(L"ryn_test_webbrowser_control.dll")};
    web_test::ScopedRegistryValue emulation_{HKEY_CURRENT_USER, kBrowserEmulationKey, ProgramName()};
    HWND parent_ = nullptr;
    LegacyBrowserHost* host_ = nullptr;
};

struct InterfaceCase {
    const char* name;
    IID id;
    // Index into the test's array of the host's four interface pointers.
    int face;  // 0 client site, 1 in-place site, 2 frame, 3 dispatch; -1 none
};

TEST_F(LegacyHost, QueryInterfaceGivesTheFourFacesWithAReferenceEach) {
    // The host's four interface pointers, in the order that InterfaceCase::face indexes.
    void* const faces[] = {static_cast<IOleClientSite*>(host_), static_cast<IOleInPlaceSite*>(host_),
                           static_cast<IOleInPlaceFrame*>(host_), static_cast<IDispatch*>(host_)};
    const InterfaceCase cases[] = {
        {"IUnknown", IID_IUnknown, 0},
        {"IOleClientSite", IID_IOleClientSite, 0},
        {"IOleInPlaceSite", IID_IOleInPlaceSite, 1},
        {"IOleInPlaceFrame", IID_IOleInPlaceFrame, 2},
        {"IDispatch", IID_IDispatch, 3},
        {"IOleWindow", IID_IOleWindow, -1},
        {"IOleInPlaceUIWindow", IID_IOleInPlaceUIWindow, -1},
        {"IStorage", IID_IStorage, -1},
    };
    // Asked through every face, the answer is the same.
    for (int from = 0; from < 4; ++from) {
        auto* asked = static_cast<IUnknown*>(faces[from]);
        for (const InterfaceCase& item : cases) {
            SCOPED_TRACE(std::string(item.name) + " from face " + std::to_string(from));
            // Preset to a non-null value, so the test can see that a refused query clears it.
            void* object = reinterpret_cast<void*>(1);
            const HRESULT result = asked->QueryInterface(item.id, &object);
            if (item.face < 0) {
                EXPECT_EQ(result, E_NOINTERFACE);
                EXPECT_EQ(object, nullptr);
                continue;
            }
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(object, faces[item.face]);
            EXPECT_EQ(asked->AddRef(), 3u);  // the host's own, the answer's and this one
            EXPECT_EQ(asked->Release(), 2u);
            // Releasing the reference that QueryInterface added brings the count back to the
            // host's own single reference.
            EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
        }
        // A null out-pointer must be refused with E_POINTER, not written through.
        EXPECT_EQ(asked->QueryInterface(IID_IOleClientSite, nullptr), E_POINTER);
    }
}

struct ResultCase {
    const char* name;
    std::function<HRESULT(LegacyBrowserHost*)> call;
    HRESULT expected;
};

TEST_F(LegacyHost, EveryOperationAnswersAsTheTableSays) {
    // Every out-value starts non-empty (a rectangle of 1,2,3,4, dummy pointers of 1, a count of
    // 7), so the checks after the calls prove each call cleared it.
    RECT border{1, 2, 3, 4};
    IMoniker* moniker = reinterpret_cast<IMoniker*>(1);
    IOleContainer* container = reinterpret_cast<IOleContainer*>(1);
    ITypeInfo* typeInfo = reinterpret_cast<ITypeInfo*>(1);
    UINT count = 7;
    HWND window = reinterpret_cast<HWND>(1);
    auto site = [](LegacyBrowserHost* host) { return static_cast<IOleInPlaceSite*>(host); };
    auto frame = [](LegacyBrowserHost* host) { return static_cast<IOleInPlaceFrame*>(host); };
    auto client = [](LegacyBrowserHost* host) { return static_cast<IOleClientSite*>(host); };
    auto dispatch = [](LegacyBrowserHost* host) { return static_cast<IDispatch*>(host); };
    const std::vector<ResultCase> cases{
        {"SaveObject", [&](auto* h) { return client(h)->SaveObject(); }, E_NOTIMPL},
        {"GetMoniker",
         [&](auto* h) { return client(h)->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJFULL, &moniker); },
         E_NOTIMPL},
        {"GetContainer", [&](auto* h) { return client(h)->GetContainer(&container); }, E_NOINTERFACE},
        {"ShowObject", [&](auto* h) { return client(h)->ShowObject(); }, S_OK},
        {"OnShowWindow", [&](auto* h) { return client(h)->OnShowWindow(TRUE); }, S_OK},
        {"RequestNewObjectLayout", [&](auto* h) { return client(h)->RequestNewObjectLayout(); }, E_NOTIMPL},
        {"SiteGetWindowWithoutHost", [&](auto* h) { return site(h)->GetWindow(&window); }, E_FAIL},
        {"SiteGetWindowNull", [&](auto* h) { return site(h)->GetWindow(nullptr); }, E_POINTER},
        {"SiteContextSensitiveHelp", [&](auto* h) { return site(h)->ContextSensitiveHelp(TRUE); }, E_NOTIMPL},
        {"CanInPlaceActivate", [&](auto* h) { return site(h)->CanInPlaceActivate(); }, S_OK},
        {"OnInPlaceActivate", [&](auto* h) { return site(h)->OnInPlaceActivate(); }, S_OK},
        {"OnUIActivate", [&](auto* h) { return site(h)->OnUIActivate(); }, S_OK},
        {"Scroll",
         [&](auto* h) {
             return site(h)->Scroll(SIZE{1, 1});
         },
         E_NOTIMPL},
        {"OnUIDeactivate", [&](auto* h) { return site(h)->OnUIDeactivate(FALSE); }, S_OK},
        {"OnInPlaceDeactivate", [&](auto* h) { return site(h)->OnInPlaceDeactivate(); }, S_OK},
        {"DiscardUndoState", [&](auto* h) { return site(h)->DiscardUndoState(); }, E_NOTIMPL},
        {"DeactivateAndUndo", [&](auto* h) { return site(h)->DeactivateAndUndo(); }, E_NOTIMPL},
        {"OnPosRectChangeWithoutObject",
         [&](auto* h) {
             RECT r{0, 0, 1, 1};
             return site(h)->OnPosRectChange(&r);
         },
         E_POINTER},
        {"OnPosRectChangeWithoutRect", [&](auto* h) { return site(h)->OnPosRectChange(nullptr); }, E_POINTER},
        {"FrameGetWindowWithoutHost", [&](auto* h) { return frame(h)->GetWindow(&window); }, E_FAIL},
        {"FrameGetWindowNull", [&](auto* h) { return frame(h)->GetWindow(nullptr); }, E_POINTER},
        {"FrameContextSensitiveHelp", [&](auto* h) { return frame(h)->ContextSensitiveHelp(FALSE); }, E_NOTIMPL},
        {"GetBorder", [&](auto* h) { return frame(h)->GetBorder(&border); }, E_NOTIMPL},
        {"RequestBorderSpace", [&](auto* h) { return frame(h)->RequestBorderSpace(nullptr); }, E_NOTIMPL},
        {"SetBorderSpace", [&](auto* h) { return frame(h)->SetBorderSpace(nullptr); }, S_OK},
        {"SetActiveObject", [&](auto* h) { return frame(h)->SetActiveObject(nullptr, nullptr); }, S_OK},
        {"InsertMenus", [&](auto* h) { return frame(h)->InsertMenus(nullptr, nullptr); }, E_NOTIMPL},
        {"SetMenu", [&](auto* h) { return frame(h)->SetMenu(nullptr, nullptr, nullptr); }, S_OK},
        {"RemoveMenus", [&](auto* h) { return frame(h)->RemoveMenus(nullptr); }, E_NOTIMPL},
        {"SetStatusText", [&](auto* h) { return frame(h)->SetStatusText(L"text"); }, S_OK},
        {"EnableModeless", [&](auto* h) { return frame(h)->EnableModeless(TRUE); }, S_OK},
        {"TranslateAccelerator",
         [&](auto* h) {
             MSG m{};
             return frame(h)->TranslateAccelerator(&m, 0);
         },
         S_FALSE},
        {"GetTypeInfoCount", [&](auto* h) { return dispatch(h)->GetTypeInfoCount(&count); }, S_OK},
        {"GetTypeInfoCountNull", [&](auto* h) { return dispatch(h)->GetTypeInfoCount(nullptr); }, E_POINTER},
        {"GetTypeInfo", [&](auto* h) { return dispatch(h)->GetTypeInfo(0, 0, &typeInfo); }, E_NOTIMPL},
        {"GetIDsOfNames", [&](auto* h) { return dispatch(h)->GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr); },
         E_NOTIMPL},
        {"Invoke",
         [&](auto* h) {
             return dispatch(h)->Invoke(-709 /* DISPID_AMBIENT_USERMODE */, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr,
                                        nullptr, nullptr, nullptr);
         },
         S_OK},
    };
    // Each call goes through its lambda on the live host; the case name is printed on a mismatch.
    for (const ResultCase& item : cases) EXPECT_EQ(item.call(host_), item.expected) << item.name;
    // The out-values that come with those answers.
    EXPECT_EQ(moniker, nullptr);
    EXPECT_EQ(container, nullptr);
    EXPECT_EQ(typeInfo, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(IsRectEmpty(&border));
    // The count is still one after every call above, so none of them kept a reference.
    EXPECT_EQ(host_->AddRef(), 2u);
    EXPECT_EQ(host_->Release(), 1u);
}

TEST_F(LegacyHost, EmbedsTheControlAndAnswersItsWindowContext) {
    // Create embeds the control in the parent window at 786 x 440.
    ASSERT_TRUE(host_->Create(parent_, RECT{0, 0, 786, 440}, kPageUrl));
    HWND hostWindow = nullptr;
    ASSERT_EQ(static_cast<IOleInPlaceSite*>(host_)->GetWindow(&hostWindow), S_OK);
    EXPECT_EQ(GetParent(hostWindow), parent_);
    HWND frameWindow = nullptr;
    EXPECT_EQ(static_cast<IOleInPlaceFrame*>(host_)->GetWindow(&frameWindow), S_OK);
    EXPECT_EQ(frameWindow, hostWindow);
    EXPECT_EQ(GetWindowLongW(hostWindow, GWL_STYLE), 0x52000000);

    // Every out-pointer is required.
    IOleInPlaceFrame* frame = nullptr;
    // Preset to a non-null value, so the successful call below can be seen to clear it.
    IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    auto* site = static_cast<IOleInPlaceSite*>(host_);
    // Each call leaves out a different out-pointer, and each must be refused on its own.
    EXPECT_EQ(site->GetWindowContext(nullptr, &document, &position, &clip, &info), E_POINTER);
    EXPECT_EQ(site->GetWindowContext(&frame, nullptr, &position, &clip, &info), E_POINTER);
    EXPECT_EQ(site->GetWindowContext(&frame, &document, nullptr, &clip, &info), E_POINTER);
    EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, nullptr, &info), E_POINTER);
    EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, nullptr), E_POINTER);

    // AddRef minus one is the count before this probe; the Release right after restores it.
    const ULONG before = host_->AddRef() - 1;
    host_->Release();
    ASSERT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
    EXPECT_EQ(frame, static_cast<IOleInPlaceFrame*>(host_));
    EXPECT_EQ(host_->AddRef(), before + 2);  // the frame's reference
    host_->Release();
    frame->Release();
    EXPECT_EQ(document, nullptr);
    // The array holds a RECT literal only to get a pointer that EqualRect can take.
    EXPECT_TRUE(EqualRect(&position, std::array<RECT, 1>{RECT{0, 0, 786, 440}}.data()));
    EXPECT_TRUE(EqualRect(&clip, &position));
    EXPECT_EQ(info.cb, 20u);
    EXPECT_FALSE(info.fMDIApp);
    EXPECT_EQ(info.hwndFrame, parent_);
    EXPECT_EQ(info.haccel, nullptr);
    EXPECT_EQ(info.cAccelEntries, 0u);

    // A new position goes to the control as both its position and its clip rectangle.
    RECT moved{1, 2, 300, 200};
    EXPECT_EQ(site->OnPosRectChange(&moved), S_OK);
    EXPECT_EQ(site->OnPosRectChange(nullptr), E_POINTER);
    EXPECT_TRUE(web_test::WaitForRecordLine(Record(), L"SetObjectRects 1,2,300,200 1,2,300,200", 1000));

    // Closed, the host lets go of the control and its window; the last release frees it.
    host_->Close();
    EXPECT_FALSE(IsWindow(hostWindow));
    EXPECT_EQ(site->GetWindow(&hostWindow), E_FAIL);
    // Zero means this was the last reference and the host is gone; host_ is cleared so TearDown
    // does not touch it.
    EXPECT_EQ(host_->Release(), 0u);
    host_ = nullptr;
    const std::vector<std::wstring> record = web_test::ReadRecord(Record());
    ASSERT_GE(record.size(), 3u);
    // The last three record lines show the control's shutdown order: stopped, closed, then
    // released with no site left.
    EXPECT_EQ(record[record.size() - 3], L"Stop");
    EXPECT_EQ(record[record.size() - 2], L"Close 1");
    EXPECT_EQ(record.back(), L"Released site=<null>");
}

TEST_F(LegacyHost, ASecondCreateClosesTheFirstControl) {
    ASSERT_TRUE(host_->Create(parent_, RECT{0, 0, 786, 440}, kPageUrl));
    HWND first = nullptr;
    static_cast<IOleInPlaceSite*>(host_)->GetWindow(&first);
    ASSERT_TRUE(host_->Create(parent_, RECT{0, 0, 786, 440}, kPageUrl));
    EXPECT_FALSE(IsWindow(first));

    std::vector<std::wstring> record = web_test::ReadRecord(Record());
    // The search skips the first line so that it finds a later CreateInstance; the count check
    // below confirms there are exactly two.
    const auto secondCreation = std::find(record.begin() + 1, record.end(), L"CreateInstance");
    ASSERT_NE(secondCreation, record.end());
    // The three lines just before the second creation must be the first control's shutdown, so the
    // old control is gone before the new one is made.
    const std::vector<std::wstring> closing(secondCreation - 3, secondCreation);
    EXPECT_EQ(closing, (std::vector<std::wstring>{L"Stop", L"Close 1", L"Released site=<null>"}));
    EXPECT_EQ(std::count(record.begin(), record.end(), L"CreateInstance"), 2);

    DWORD mode = 0;
    // Create writes the emulation value named after this program; emulation_ restores the earlier
    // value after the test.
    EXPECT_TRUE(testkit::ReadRegistryDword(HKEY_CURRENT_USER, kBrowserEmulationKey, ProgramName(), mode));
    EXPECT_EQ(mode, 11001u);
}

}  // namespace
