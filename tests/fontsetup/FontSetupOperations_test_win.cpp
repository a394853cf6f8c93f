// The setup and undo operations on a scratch copy of the registry keys and the Fonts folder.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>

#include "fontsetup/Failure.h"
#include "fontsetup/FontInstall_win.h"
#include "fontsetup/RecoveryRecord.h"
#include "fontsetup/RecoveryRecords_win.h"
#include "tests/fontsetup/ScratchFontSystem_win.h"

namespace {

// Baseline MS Gothic list for most tests: setup must put its own entry ahead of these two, and
// undo must restore exactly these.
const LinkList kGothicBefore = {L"MINGLIU.TTC,MingLiU", L"SIMSUN.TTC,SimSun"};
// Compared exactly with what Undo returns, for a first and for a repeated undo.
const wchar_t kUndone[] =
    L"The fallback links added by this setup were removed. Other font links were preserved.\n\n"
    L"The standalone Varkon RYN Unicode font remains installed so other apps are not broken. You can remove it "
    L"later using Windows Fonts settings if no longer needed.\n\nRestart Windows before testing RYN.";

// Only Failure is caught, so other exceptions such as the CutOff used below pass through. No
// exception yields "<no failure>", which then shows up in the mismatch.
std::wstring FailureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Failure& failure) {
        return failure.Message();
    }
    return L"<no failure>";
}

// The read result is not checked; callers compare the returned bytes with the expected ones.
std::vector<uint8_t> FileBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

// The reference font from the resources folder, found relative to the test program; every install
// must leave a byte-identical copy.
std::vector<uint8_t> CommittedFont() {
    return FileBytes(testkit::ProgramFolder() + L"\\..\\..\\..\\fontsetup\\resources\\VarkonRYNUnicode.ttf");
}

// Units of a REG_MULTI_SZ-like value, embedded zeros included.
template <size_t N>
RegistryValue Units(uint32_t type, const wchar_t (&text)[N]) {
    // std::wstring(text, N - 1) keeps every unit of the literal, embedded zeros included, except
    // its terminator; e.g. L"a\0b\0" has N = 5 and gives four units.
    RegistryValue value;
    value.type = type;
    AppendUtf16(value.data, std::wstring(text, N - 1));
    return value;
}

// Every test gets its own ScratchFontSystem, and Install and Undo act only on its environment.
class FontSetupOperations : public ::testing::Test {
protected:
    // Every test needs the embedded font, so a missing font module stops it at once.
    void SetUp() override { ASSERT_TRUE(system.FontModuleLoaded()); }

    void Install() { InstallFontFallback(system.environment); }
    std::wstring Undo() { return UndoFontFallback(system.environment); }

    ScratchFontSystem system;
};

// A default RegistryValue means absent: a missing name and a null key both read as it, and writing
// it removes the value.
TEST_F(FontSetupOperations, RegistryValuesReadAndWriteAsStored) {
    const std::wstring key = system.environment.registrationsKey;
    EXPECT_EQ(ScratchFontSystem::Get(key, L"missing"), RegistryValue());
    EXPECT_EQ(ReadRegistryValue(nullptr, L"anything"), RegistryValue());
    EXPECT_NO_THROW(ScratchFontSystem::Set(key, L"missing", RegistryValue()));

    ScratchFontSystem::Set(key, L"text", StringRegistryValue(L"VarkonRYNUnicode.ttf"));
    EXPECT_EQ(ScratchFontSystem::Get(key, L"text"), StringRegistryValue(L"VarkonRYNUnicode.ttf"));
    ScratchFontSystem::Set(key, L"text", RegistryValue());
    EXPECT_EQ(ScratchFontSystem::Get(key, L"text"), RegistryValue());

    // 1048576 bytes is the largest value read back intact; the next test shows one byte more is
    // refused.
    RegistryValue largest{kRegistryBinary, std::vector<uint8_t>(1048576, 0x5A)};
    ScratchFontSystem::Set(key, L"largest", largest);
    EXPECT_EQ(ScratchFontSystem::Get(key, L"largest"), largest);
}

TEST_F(FontSetupOperations, OversizedValueIsRefusedWithoutWriting) {
    const std::wstring key = system.environment.linksKey;
    // The oversized value is written with the Win32 API directly.
    UniqueRegistryKey links = OpenSetupKey(HKEY_LOCAL_MACHINE, key, L"scratch");
    std::vector<uint8_t> data(1048577, 0);
    ASSERT_EQ(RegSetValueExW(links.get(), L"Meiryo", 0, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    EXPECT_EQ(FailureOf([&] { ReadRegistryValue(links.get(), L"Meiryo"); }),
              L"Unexpected oversized font setting; nothing was overwritten.");

    // Comparing whole State snapshots proves the refused setup wrote nothing at all.
    SystemState before = system.State();
    EXPECT_EQ(FailureOf([&] { Install(); }), L"Unexpected oversized font setting; nothing was overwritten.");
    EXPECT_TRUE(system.State() == before);
}

// Setup puts its entry first in an existing list and creates a list holding only that entry where
// none existed.
TEST_F(FontSetupOperations, SetupInstallsRegistersAndLinks) {
    system.SetLinks(L"MS Gothic", LinkValue(kGothicBefore));
    Install();

    EXPECT_EQ(FileBytes(system.FontPath()), CommittedFont());
    EXPECT_EQ(system.Registration(), StringRegistryValue(L"VarkonRYNUnicode.ttf"));
    EXPECT_EQ(system.Links(L"MS Gothic"),
              LinkValue({L"VarkonRYNUnicode.ttf,Varkon RYN Unicode", L"MINGLIU.TTC,MingLiU", L"SIMSUN.TTC,SimSun"}));
    EXPECT_EQ(system.Links(L"Meiryo"), LinkValue({L"VarkonRYNUnicode.ttf,Varkon RYN Unicode"}));

    // "Owned font file" is "1" because setup wrote the file itself. Values that were absent before
    // setup are recorded as type 3 with four zero bytes, and an existing list is recorded through
    // EncodeRecoveryRecord.
    EXPECT_EQ(system.Record(L"Format"), StringRegistryValue(L"1"));
    EXPECT_EQ(system.Record(L"Owned font file"), StringRegistryValue(L"1"));
    EXPECT_EQ(system.Record(L"Original font registration"), (RegistryValue{3, {0, 0, 0, 0}}));
    EXPECT_EQ(system.Record(L"Original MS Gothic"), EncodeRecoveryRecord(LinkValue(kGothicBefore)));
    EXPECT_EQ(system.Record(L"Original Meiryo"), (RegistryValue{3, {0, 0, 0, 0}}));
    // Other entries of the keys are not touched.
    EXPECT_EQ(system.Links(L"Tahoma"), LinkValue({L"MSGOTHIC.TTC,MS UI Gothic", L"GULIM.TTC,Gulim"}));
}

// The Meiryo list did not exist before setup, so undo deletes it rather than leaving it empty.
TEST_F(FontSetupOperations, UndoDeletesAMeiryoListThatSetupCreated) {
    system.SetLinks(L"MS Gothic", LinkValue(kGothicBefore));
    Install();
    EXPECT_EQ(Undo(), kUndone);
    EXPECT_EQ(system.Links(L"Meiryo"), RegistryValue());
    EXPECT_EQ(system.Links(L"MS Gothic"), LinkValue(kGothicBefore));
    // Undo leaves the font installed and the records in place.
    EXPECT_EQ(FileBytes(system.FontPath()), CommittedFont());
    EXPECT_EQ(system.Registration(), StringRegistryValue(L"VarkonRYNUnicode.ttf"));
    EXPECT_EQ(system.Record(L"Format"), StringRegistryValue(L"1"));
}

// Undo removes only the entry setup added; an entry appended later and a Meiryo list that existed
// before setup both survive.
TEST_F(FontSetupOperations, UndoKeepsEntriesAnotherProgramAddedLater) {
    system.SetLinks(L"MS Gothic", LinkValue(kGothicBefore));
    system.SetLinks(L"Meiryo", LinkValue({L"SEGOEUI.TTF,Segoe UI"}));
    Install();
    LinkList later = ParseLinkList(system.Links(L"MS Gothic"));
    later.push_back(L"MALGUN.TTF,Malgun Gothic");
    system.SetLinks(L"MS Gothic", LinkValue(later));

    Undo();
    EXPECT_EQ(system.Links(L"MS Gothic"),
              LinkValue({L"MINGLIU.TTC,MingLiU", L"SIMSUN.TTC,SimSun", L"MALGUN.TTF,Malgun Gothic"}));
    EXPECT_EQ(system.Links(L"Meiryo"), LinkValue({L"SEGOEUI.TTF,Segoe UI"}));
}

// The entry is matched without regard to case, so setup adds no second copy, and undo keeps an
// entry that setup did not add.
TEST_F(FontSetupOperations, OwnEntryPresentBeforeSetupIsLeftAlone) {
    const RegistryValue before = LinkValue({L"MINGLIU.TTC,MingLiU", L"varkonrynunicode.ttf,varkon ryn unicode"});
    system.SetLinks(L"MS Gothic", before);
    Install();
    EXPECT_EQ(system.Links(L"MS Gothic"), before);  // found in lower case, not added again
    Undo();
    EXPECT_EQ(system.Links(L"MS Gothic"), before);
}

// The second undo returns the same message and writes nothing; a list that existed before setup,
// even an empty one, is kept rather than deleted.
TEST_F(FontSetupOperations, UndoTwiceIsHarmless) {
    system.SetLinks(L"MS Gothic", LinkValue(kGothicBefore));
    system.SetLinks(L"Meiryo", LinkValue({}));
    Install();
    Undo();
    SystemState afterFirst = system.State();
    EXPECT_EQ(Undo(), kUndone);
    EXPECT_TRUE(system.State() == afterFirst);
    EXPECT_EQ(system.Links(L"MS Gothic"), LinkValue(kGothicBefore));
    EXPECT_EQ(system.Links(L"Meiryo"), LinkValue({}));
}

// A repeated install changes nothing.
TEST_F(FontSetupOperations, SetupTwiceAddsNothingAndKeepsTheFirstRecords) {
    system.SetLinks(L"MS Gothic", LinkValue(kGothicBefore));
    Install();
    SystemState afterFirst = system.State();
    Install();
    EXPECT_TRUE(system.State() == afterFirst);

    // A setup after an undo records nothing new either: the records describe the state
    // before the very first setup.
    system.SetLinks(L"MS Gothic", LinkValue({L"OTHER.TTF,Other"}));
    // After this undo and a fresh install, the MS Gothic record still holds kGothicBefore, not the
    // OTHER list; the new install only puts its entry ahead of OTHER.
    Undo();
    Install();
    EXPECT_EQ(system.Record(L"Original MS Gothic"), EncodeRecoveryRecord(LinkValue(kGothicBefore)));
    EXPECT_EQ(system.Links(L"MS Gothic"), LinkValue({L"VarkonRYNUnicode.ttf,Varkon RYN Unicode", L"OTHER.TTF,Other"}));
}

// With no records, undo refuses with a message and leaves the system unchanged.
TEST_F(FontSetupOperations, UndoWithoutRecordsChangesNothing) {
    system.SetLinks(L"MS Gothic", LinkValue({kOwnLinkEntry, L"a.ttf,A"}));
    SystemState before = system.State();
    EXPECT_EQ(Undo(), L"No completed or pending font setup was found.");
    // Records without "Format" are a setup that never completed.
    system.SetRecord(L"Original MS Gothic", EncodeRecoveryRecord(RegistryValue()));
    SystemState withPartialRecords = system.State();
    EXPECT_EQ(Undo(), L"No completed or pending font setup was found.");
    EXPECT_TRUE(system.State() == withPartialRecords);
    // State keys link values as "SystemLink\\" plus the list name.
    EXPECT_EQ(system.Links(L"MS Gothic"), before.values[L"SystemLink\\MS Gothic"]);
}

// A refusal: prepares the scratch system, then runs setup or undo, which must fail with
// the message before anything is written.
struct RefusalCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char* name;
    // When true, a complete setup runs before prepare, so prepare can damage existing records.
    bool completeSetupFirst;  // the case needs the records of a finished setup
    std::function<void(ScratchFontSystem&)> prepare;
    // True runs UndoFontFallback, false runs InstallFontFallback.
    bool undo;
    std::wstring message;
};

TEST_F(FontSetupOperations, RefusalsChangeNothing) {
    // Messages shared by several cases, compared exactly.
    const std::wstring kFormat = L"Unexpected FontLink registry format; refusing to overwrite it.";
    const std::wstring kIncomplete = L"Font setup recovery record is incomplete. No existing setting was replaced.";
    const std::wstring kLayout =
        L"This Windows font-linking registry layout is unavailable. CrossOver is not supported by this optional tool.";
    const std::wstring kPathType = L"Unexpected font path type; refusing to follow a link.";
    // Cases cover conflicting font files and registrations, missing keys, malformed link values
    // and records, an unknown records format, and a missing embedded font. Setup and undo each
    // report an unknown format with their own wording.
    const RefusalCase cases[] = {
        {"different file under our name", false,
         [](ScratchFontSystem& s) { WriteFileBytes(s.FontPath(), "other font", 10); }, false,
         L"A different file uses our font filename. It was not overwritten."},
        {"our font with one byte more", false,
         [](ScratchFontSystem& s) {
             // A single extra byte already counts as a different file, so the comparison is exact
             // and not a prefix match.
             std::vector<uint8_t> font = CommittedFont();
             font.push_back(0);
             WriteFileBytes(s.FontPath(), font.data(), font.size());
         },
         false, L"A different file uses our font filename. It was not overwritten."},
        {"registration of another file", false,
         [](ScratchFontSystem& s) {
             // The registration name is taken by another file name.
             ScratchFontSystem::Set(s.environment.registrationsKey, kFontRegistrationName,
                                    StringRegistryValue(L"Other.ttf"));
         },
         false, L"A different font registration uses our name. It was not overwritten."},
        {"registration of another type", false,
         [](ScratchFontSystem& s) {
             // The same file name stored as REG_EXPAND_SZ is still refused, so the value type is
             // compared as well as the text.
             RegistryValue expandable = StringRegistryValue(L"VarkonRYNUnicode.ttf");
             expandable.type = REG_EXPAND_SZ;
             ScratchFontSystem::Set(s.environment.registrationsKey, kFontRegistrationName, expandable);
         },
         false, L"A different font registration uses our name. It was not overwritten."},
        {"directory at the font path", false,
         [](ScratchFontSystem& s) { CreateDirectoryW(s.FontPath().c_str(), nullptr); }, false, kPathType},
        {"missing font-link key", false,
         [](ScratchFontSystem& s) { RegDeleteTreeW(HKEY_LOCAL_MACHINE, s.environment.linksKey.c_str()); }, false,
         kLayout},
        {"missing font registrations key", false,
         [](ScratchFontSystem& s) { RegDeleteTreeW(HKEY_LOCAL_MACHINE, s.environment.registrationsKey.c_str()); },
         false, kLayout},
        {"link value of string type", false,
         [](ScratchFontSystem& s) { s.SetLinks(L"MS Gothic", StringRegistryValue(L"a.ttf,A")); }, false, kFormat},
        {"link value of no type", false,
         [](ScratchFontSystem& s) { s.SetLinks(L"MS Gothic", RegistryValue{REG_NONE, {'a', 0, 0, 0}, true}); }, false,
         kFormat},
        {"registration of no type", false,
         [](ScratchFontSystem& s) {
             // An empty REG_NONE value under the registration name is refused like any other
             // foreign registration.
             ScratchFontSystem::Set(s.environment.registrationsKey, kFontRegistrationName,
                                    RegistryValue{REG_NONE, {}, true});
         },
         false, L"A different font registration uses our name. It was not overwritten."},
        {"empty link value of no type at undo", true,
         [](ScratchFontSystem& s) { s.SetLinks(L"Meiryo", RegistryValue{REG_NONE, {}, true}); }, true, kFormat},
        {"link value of odd length", false,
         [](ScratchFontSystem& s) { s.SetLinks(L"Meiryo", RegistryValue{7, {'a', 0, 0, 0, 0}}); }, false, kFormat},
        {"unterminated link value", false,
         [](ScratchFontSystem& s) { s.SetLinks(L"Meiryo", Units(7, L"a\0b\0")); }, false,
         L"Unterminated FontLink registry value."},
        {"ambiguous link value", false,
         [](ScratchFontSystem& s) { s.SetLinks(L"MS Gothic", Units(7, L"a\0\0b\0\0")); }, false,
         L"Ambiguous FontLink registry value."},
        {"unknown records format", false,
         [](ScratchFontSystem& s) { s.SetRecord(L"Format", StringRegistryValue(L"2")); }, false,
         L"Unknown font setup recovery version."},
        {"records format of number type", false,
         [](ScratchFontSystem& s) { s.SetRecord(L"Format", RegistryValue{REG_DWORD, {1, 0, 0, 0}}); }, false,
         L"Unknown font setup recovery version."},
        {"short record at setup", true,
         [](ScratchFontSystem& s) { s.SetRecord(L"Original MS Gothic", RegistryValue{3, {7, 0, 0}}); }, false,
         kIncomplete},
        {"mistyped record at setup", true,
         [](ScratchFontSystem& s) { s.SetRecord(L"Original font registration", StringRegistryValue(L"x")); }, false,
         kIncomplete},
        {"record holding a malformed list", true,
         [](ScratchFontSystem& s) { s.SetRecord(L"Original Meiryo", EncodeRecoveryRecord(StringRegistryValue(L"a"))); },
         false, kFormat},
        {"embedded font missing", false, [](ScratchFontSystem& s) { s.environment.fontModule = GetModuleHandleW(nullptr); },
         false, L"The embedded font is missing. Download the complete release."},
        {"unknown records format at undo", true,
         [](ScratchFontSystem& s) { s.SetRecord(L"Format", StringRegistryValue(L"2")); }, true,
         L"Unknown font recovery version."},
        {"records format of number type at undo", true,
         [](ScratchFontSystem& s) { s.SetRecord(L"Format", RegistryValue{REG_DWORD, {1, 0, 0, 0}}); }, true,
         L"Unknown font recovery version."},
        {"ownership record of yes", true,
         [](ScratchFontSystem& s) { s.SetRecord(L"Owned font file", StringRegistryValue(L"yes")); }, true,
         L"Invalid font ownership record."},
        {"ownership record missing", true,
         [](ScratchFontSystem& s) { s.SetRecord(L"Owned font file", RegistryValue()); }, true,
         L"Invalid font ownership record."},
        {"short record at undo", true,
         [](ScratchFontSystem& s) { s.SetRecord(L"Original Meiryo", RegistryValue{3, {0, 0, 0}}); }, true, kIncomplete},
        {"mistyped record at undo", true,
         [](ScratchFontSystem& s) { s.SetRecord(L"Original MS Gothic", RegistryValue{1, {0, 0, 0, 0}}); }, true,
         kIncomplete},
        {"missing font-link key at undo", true,
         [](ScratchFontSystem& s) { RegDeleteTreeW(HKEY_LOCAL_MACHINE, s.environment.linksKey.c_str()); }, true,
         L"Windows font registry keys are unavailable."},
        {"malformed second list at undo", true,
         [](ScratchFontSystem& s) { s.SetLinks(L"Meiryo", Units(7, L"a\0b\0")); }, true,
         L"Unterminated FontLink registry value."},
    };
    // Each case runs on a fresh scratch system with the MS Gothic baseline, so cases cannot affect
    // one another.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFontSystem scratch;
        scratch.SetLinks(L"MS Gothic", LinkValue(kGothicBefore));
        if (c.completeSetupFirst) InstallFontFallback(scratch.environment);
        c.prepare(scratch);
        // Taken after prepare, so only writes by the refused operation would show as a difference.
        SystemState before = scratch.State();
        EXPECT_EQ(FailureOf([&] {
                      if (c.undo) {
                          UndoFontFallback(scratch.environment);
                      } else {
                          InstallFontFallback(scratch.environment);
                      }
                  }),
                  c.message);
        EXPECT_TRUE(scratch.State() == before);
    }
}

// A symbolic link at the font path must be refused even though it points to an identical font.
TEST_F(FontSetupOperations, SymbolicLinkAtTheFontPathIsRefused) {
    const std::wstring target = system.environment.fontsFolder + L"\\target.ttf";
    const std::vector<uint8_t> font = CommittedFont();
    WriteFileBytes(target, font.data(), font.size());
    // Wine 8 has no reparse points: CreateSymbolicLinkW reports success without making a
    // link, and FSCTL_SET_REPARSE_POINT is not supported. Windows runs this case.
    if (!CreateSymbolicLinkW(system.FontPath().c_str(), target.c_str(), 0) ||
        GetFileAttributesW(system.FontPath().c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Skips when a link cannot be made or nothing exists at the path after a reported success.
        GTEST_SKIP() << "this system cannot create symbolic links";
    }
    SystemState before = system.State();
    EXPECT_EQ(FailureOf([&] { Install(); }), L"Unexpected font path type; refusing to follow a link.");
    EXPECT_TRUE(system.State() == before);
}

// The observe hook runs when setup reaches CheckingLinks for a list, which lets the test change
// that list as another program would.
TEST_F(FontSetupOperations, LinksChangedBeforeTheirWriteAreNotOverwritten) {
    system.SetLinks(L"MS Gothic", LinkValue(kGothicBefore));
    const RegistryValue otherProgram = LinkValue({L"MALGUN.TTF,Malgun Gothic"});
    system.environment.observe = [&](SetupEvent event, const std::wstring& what) {
        if (event == SetupEvent::CheckingLinks && what == L"MS Gothic") system.SetLinks(L"MS Gothic", otherProgram);
    };
    // The MS Gothic check fails before its write, so MS Gothic keeps the other program's value and
    // Meiryo is never written.
    EXPECT_EQ(FailureOf([&] { Install(); }), L"Another program changed font links. Retry setup or choose Undo.");
    EXPECT_EQ(system.Links(L"MS Gothic"), otherProgram);
    EXPECT_EQ(system.Links(L"Meiryo"), RegistryValue());

    // The second list changes after the first was written: the first keeps its new entry,
    // the second keeps the other program's value, and a retry completes.
    system.environment.observe = [&](SetupEvent event, const std::wstring& what) {
        if (event == SetupEvent::CheckingLinks && what == L"Meiryo") system.SetLinks(L"Meiryo", otherProgram);
    };
    EXPECT_EQ(FailureOf([&] { Install(); }), L"Another program changed font links. Retry setup or choose Undo.");
    EXPECT_EQ(system.Links(L"Meiryo"), otherProgram);
    system.environment.observe = nullptr;
    // With the hook removed, a retry completes and puts the own entry ahead of the other program's
    // Meiryo entry.
    Install();
    EXPECT_EQ(system.Links(L"Meiryo"), LinkValue({kOwnLinkEntry, L"MALGUN.TTF,Malgun Gothic"}));

    system.environment.observe = [&](SetupEvent event, const std::wstring& what) {
        if (event == SetupEvent::CheckingLinks && what == L"MS Gothic") system.SetLinks(L"MS Gothic", otherProgram);
    };
    SystemState beforeUndo = system.State();
    // Undo refuses once a list changed during its check; the changed MS Gothic value is kept and
    // Meiryo is not written.
    EXPECT_EQ(FailureOf([&] { Undo(); }), L"Font links changed during undo. Retry.");
    EXPECT_EQ(system.Links(L"MS Gothic"), otherProgram);
    EXPECT_EQ(system.Links(L"Meiryo"), beforeUndo.values[L"SystemLink\\Meiryo"]);
}

// Setup stopped right after each of its writes can be run again to completion, and undo
// then restores the lists exactly.
TEST_F(FontSetupOperations, SetupStoppedAfterAnyWriteCanBeRepeatedAndUndone) {
    // Not a Failure, so it leaves FailureOf and setup uncaught and behaves like a run that stopped
    // at that point.
    struct CutOff {};
    const RegistryValue gothicBefore = LinkValue(kGothicBefore);
    // Counts every Wrote event in one complete setup, then checks the total against the 10 listed
    // below.
    int writes = 0;
    {
        ScratchFontSystem complete;
        complete.SetLinks(L"MS Gothic", gothicBefore);
        complete.environment.observe = [&](SetupEvent event, const std::wstring&) {
            if (event == SetupEvent::Wrote) ++writes;
        };
        InstallFontFallback(complete.environment);
    }
    // Five records, the font file under its temporary name and under its own, the
    // registration, two link lists.
    ASSERT_EQ(writes, 10);

    // Stops a fresh setup after each of the 10 writes in turn, then requires a normal rerun to
    // finish and undo to restore the lists.
    for (int stopAfter = 1; stopAfter <= writes; ++stopAfter) {
        SCOPED_TRACE(stopAfter);
        ScratchFontSystem scratch;
        scratch.SetLinks(L"MS Gothic", gothicBefore);
        int count = 0;
        scratch.environment.observe = [&](SetupEvent event, const std::wstring&) {
            if (event == SetupEvent::Wrote && ++count == stopAfter) throw CutOff();
        };
        EXPECT_THROW(InstallFontFallback(scratch.environment), CutOff);

        scratch.environment.observe = nullptr;
        InstallFontFallback(scratch.environment);
        EXPECT_EQ(scratch.Links(L"MS Gothic"), LinkValue({kOwnLinkEntry, L"MINGLIU.TTC,MingLiU", L"SIMSUN.TTC,SimSun"}));
        EXPECT_EQ(scratch.Links(L"Meiryo"), LinkValue({kOwnLinkEntry}));
        EXPECT_EQ(FileBytes(scratch.FontPath()), CommittedFont());
        // No temporary file may remain once the rerun completes.
        EXPECT_FALSE(PathExists(scratch.FontPath() + L".partial"));
        // Stays "1" at every cut point, including runs stopped after the font file was already
        // written.
        EXPECT_EQ(scratch.Record(L"Owned font file"), StringRegistryValue(L"1"));

        UndoFontFallback(scratch.environment);
        EXPECT_EQ(scratch.Links(L"MS Gothic"), gothicBefore);
        // Meiryo did not exist before setup, so undo deletes it.
        EXPECT_EQ(scratch.Links(L"Meiryo"), RegistryValue());
    }
}

// Undo stopped after its first link write can be run again.
TEST_F(FontSetupOperations, UndoStoppedAfterItsFirstWriteCanBeRepeated) {
    struct CutOff {};
    system.SetLinks(L"MS Gothic", LinkValue(kGothicBefore));
    Install();
    system.environment.observe = [&](SetupEvent event, const std::wstring&) {
        // Throws on the first write undo makes, leaving one list restored and the other not.
        if (event == SetupEvent::Wrote) throw CutOff();
    };
    EXPECT_THROW(Undo(), CutOff);
    system.environment.observe = nullptr;
    Undo();
    EXPECT_EQ(system.Links(L"MS Gothic"), LinkValue(kGothicBefore));
    EXPECT_EQ(system.Links(L"Meiryo"), RegistryValue());
}

// FontFileExists reports absence as false but throws for a directory or an unreadable location.
// FontFileMatches needs the exact bytes.
TEST_F(FontSetupOperations, FontFileChecks) {
    EXPECT_FALSE(FontFileExists(system.FontPath()));
    const std::vector<uint8_t> font = CommittedFont();
    ASSERT_FALSE(font.empty());
    WriteFileBytes(system.FontPath(), font.data(), font.size());
    EXPECT_TRUE(FontFileExists(system.FontPath()));
    EXPECT_TRUE(FontFileMatches(system.FontPath(), font));
    std::vector<uint8_t> changed = font;
    // Flips the lowest bit of the middle byte; a file of the same length that differs by one bit
    // must not match.
    changed[changed.size() / 2] ^= 1;
    EXPECT_FALSE(FontFileMatches(system.FontPath(), changed));
    changed.pop_back();
    EXPECT_FALSE(FontFileMatches(system.FontPath(), changed));
    // Error 2 and error 3 are the Windows codes for a missing file and a missing path; they appear
    // in the message.
    EXPECT_EQ(FailureOf([&] { FontFileMatches(system.FontPath() + L".missing", font); }),
              L"Cannot verify installed font (Windows error 2).");
    EXPECT_EQ(FailureOf([&] { FontFileExists(system.environment.fontsFolder); }),
              L"Unexpected font path type; refusing to follow a link.");
    EXPECT_EQ(FailureOf([&] { FontFileExists(system.environment.fontsFolder + L"\\no folder\\x.ttf"); }),
              L"Cannot inspect installed font (Windows error 3).");
}

// Any call means at least one family matched; returning 0 ends the enumeration after the first
// match.
int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// What GDI, which does the font linking, makes of the installed file.
TEST_F(FontSetupOperations, GdiFindsTheFaceAndItsThaiAndHangulGlyphs) {
    Install();
    // FR_PRIVATE loads the font for this process only, and the font is removed again at the end of
    // the test.
    ASSERT_GT(AddFontResourceExW(system.FontPath().c_str(), FR_PRIVATE, nullptr), 0);
    HDC screen = GetDC(nullptr);
    LOGFONTW wanted{};
    // The face name must fit the LF_FACESIZE buffer of lfFaceName, terminator included.
    wcscpy(wanted.lfFaceName, kFontFaceName);
    wanted.lfCharSet = DEFAULT_CHARSET;
    bool found = false;
    EnumFontFamiliesExW(screen, &wanted, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
    EXPECT_TRUE(found);

    // A negative height asks GDI for a character height of 16.
    wanted.lfHeight = -16;
    UniqueGdiObject font(CreateFontIndirectW(&wanted));
    HGDIOBJ previous = SelectObject(screen, font.get());
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, face);
    EXPECT_STREQ(face, L"Varkon RYN Unicode");
    // Two Thai and two Hangul characters from the coverage list checked in the font's own cmap.
    const wchar_t sample[] = L"\x0E01\x0E48\xAC00\xD55C";
    WORD glyphs[4] = {};
    // With GGI_MARK_NONEXISTING_GLYPHS, GDI reports a missing glyph as 0xFFFF.
    ASSERT_EQ(GetGlyphIndicesW(screen, sample, 4, glyphs, GGI_MARK_NONEXISTING_GLYPHS), 4u);
    for (WORD glyph : glyphs) EXPECT_NE(glyph, 0xFFFF);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    RemoveFontResourceExW(system.FontPath().c_str(), FR_PRIVATE, nullptr);
}

// A run cut off while writing the font leaves at most the temporary file; the font's own
// name never holds a torn file, and the next run replaces the leftover.
TEST_F(FontSetupOperations, TornFontWriteLeavesNoFileUnderTheFontName) {
    // A leftover temporary file from an interrupted run, present before setup starts.
    WriteFileBytes(system.FontPath() + L".partial", "torn", 4);
    Install();
    EXPECT_EQ(FileBytes(system.FontPath()), CommittedFont());
    EXPECT_FALSE(PathExists(system.FontPath() + L".partial"));
    // Only the installed font remains in the scratch Fonts folder.
    EXPECT_EQ(system.State().files.size(), 1u);
}

// A font file that appears after the checks, while the records are written, is compared
// again before anything relies on it.
TEST_F(FontSetupOperations, FontThatAppearsDuringSetupIsNotOverwritten) {
    // The foreign file appears after setup's file checks, once the "Format" record has been
    // written.
    system.environment.observe = [&](SetupEvent event, const std::wstring& what) {
        if (event == SetupEvent::Wrote && what == L"Format") WriteFileBytes(system.FontPath(), "someone else", 12);
    };
    // Setup compares the file again and stops, so the foreign file stays and neither the
    // registration nor the Meiryo list is written.
    EXPECT_EQ(FailureOf([&] { Install(); }), L"A different font already uses our filename. It was not overwritten.");
    EXPECT_EQ(FileBytes(system.FontPath()), std::vector<uint8_t>({'s', 'o', 'm', 'e', 'o', 'n', 'e', ' ', 'e', 'l', 's', 'e'}));
    EXPECT_EQ(system.Registration(), RegistryValue());
    EXPECT_EQ(system.Links(L"Meiryo"), RegistryValue());
}

// An owned font file: setup found the file already there (the user installed it by hand).
TEST_F(FontSetupOperations, ExistingIdenticalFontIsAcceptedAndNotOwned) {
    // A byte-identical file already in place is accepted but recorded as not owned ("0"), while
    // the registration is still written.
    const std::vector<uint8_t> font = CommittedFont();
    WriteFileBytes(system.FontPath(), font.data(), font.size());
    Install();
    EXPECT_EQ(system.Record(L"Owned font file"), StringRegistryValue(L"0"));
    EXPECT_EQ(system.Registration(), StringRegistryValue(L"VarkonRYNUnicode.ttf"));
}

}  // namespace
