/*
 * Stores the pre-setup values as recovery records and undoes setup's links from them.
 * WriteOrCheckRecoveryRecords writes the records once, format marker last, and on later runs only
 * re-reads them. UndoFontFallback needs that marker, checks every record and both current link
 * lists, then rewrites each list without setup's own entries. Each write is reported to the
 * environment's observer.
 */
#include "fontsetup/RecoveryRecords_win.h"

#include "fontsetup/Failure.h"
#include "fontsetup/LinkList.h"
#include "fontsetup/RecoveryRecord.h"
#include "fontsetup/SetupRegistry_win.h"

namespace {

const wchar_t kOwnedYes[] = L"1";
const wchar_t kOwnedNo[] = L"0";

// Notify runs only after the write has returned, because a failed write throws first.
void WriteRecord(HKEY records, const std::wstring& name, const RegistryValue& value,
                 const SetupEnvironment& environment) {
    WriteRegistryValue(records, name, value);
    environment.Notify(SetupEvent::Wrote, name);
}

}  // namespace

RegistryValue ReadRecoveryRecord(HKEY records, const std::wstring& name) {
    return DecodeRecoveryRecord(ReadRegistryValue(records, name));
}

void WriteOrCheckRecoveryRecords(HKEY records, const RegistryValue& registration, const RegistryValue& msGothic,
                                 const RegistryValue& meiryo, bool fontFileExisted,
                                 const SetupEnvironment& environment) {
    const RegistryValue format = ReadRegistryValue(records, kRecordFormat);
    if (!format.Present()) {
        // "Format" goes last: without it the next run records the state afresh, which is
        // still the state before any change because nothing else is written before it.
        WriteRecord(records, kRecordRegistration, EncodeRecoveryRecord(registration), environment);
        WriteRecord(records, kRecordMsGothic, EncodeRecoveryRecord(msGothic), environment);
        WriteRecord(records, kRecordMeiryo, EncodeRecoveryRecord(meiryo), environment);
        // "1" means the font file did not exist before setup and so counts as setup's own; "0"
        // means it already existed.
        WriteRecord(records, kRecordOwnedFontFile, StringRegistryValue(fontFileExisted ? kOwnedNo : kOwnedYes),
                    environment);
        WriteRecord(records, kRecordFormat, StringRegistryValue(kRecordFormatVersion), environment);
        FlushSetupKey(records, L"Cannot persist font recovery records");
        return;
    }
    // Records of an unknown layout are neither checked nor rewritten.
    if (format != StringRegistryValue(kRecordFormatVersion)) throw Failure(L"Unknown font setup recovery version.");
    // The results are discarded: these calls run only for the Failure that a missing or damaged
    // record raises.
    ReadRecoveryRecord(records, kRecordRegistration);
    ParseLinkList(ReadRecoveryRecord(records, kRecordMsGothic));
    ParseLinkList(ReadRecoveryRecord(records, kRecordMeiryo));
}

std::wstring UndoFontFallback() { return UndoFontFallback(SetupEnvironment()); }

std::wstring UndoFontFallback(const SetupEnvironment& environment) {
    const wchar_t kCannotReadRegistry[] = L"Cannot read font registry";
    UniqueRegistryKey records = OpenSetupKey(environment.root, environment.recordsKey, kCannotReadRegistry);
    const RegistryValue format = ReadRegistryValue(records.get(), kRecordFormat);
    // A missing records key also lands here, because a null key reads as absent.
    if (!format.Present()) return L"No completed or pending font setup was found.";
    if (format != StringRegistryValue(kRecordFormatVersion)) throw Failure(L"Unknown font recovery version.");

    UniqueRegistryKey links = OpenSetupKey(environment.root, environment.linksKey, kCannotReadRegistry);
    UniqueRegistryKey registrations = OpenSetupKey(environment.root, environment.registrationsKey, kCannotReadRegistry);
    // The registrations key is opened only to require that it exists; nothing below reads or
    // writes it.
    if (!links || !registrations) throw Failure(L"Windows font registry keys are unavailable.");

    // Every record is checked before the first write.
    ReadRecoveryRecord(records.get(), kRecordRegistration);
    // Any text other than "0" or "1", or an absent value, stops undo before any write.
    const RegistryValue owned = ReadRegistryValue(records.get(), kRecordOwnedFontFile);
    if (owned != StringRegistryValue(kOwnedNo) && owned != StringRegistryValue(kOwnedYes)) {
        throw Failure(L"Invalid font ownership record.");
    }
    const RegistryValue originals[2] = {ReadRecoveryRecord(records.get(), kRecordMsGothic),
                                        ReadRecoveryRecord(records.get(), kRecordMeiryo)};
    const LinkList originalLists[2] = {ParseLinkList(originals[0]), ParseLinkList(originals[1])};

    // The current lists are read and parsed for both fonts before either is written, so that
    // a list undo cannot understand stops it with nothing changed.
    RegistryValue currents[2];
    // Both arrays follow the kLinkedFonts order, matching originals: index 0 is MS Gothic and
    // index 1 is Meiryo.
    LinkList remaining[2];
    for (size_t i = 0; i < 2; ++i) {
        currents[i] = ReadRegistryValue(links.get(), kLinkedFonts[i]);
        if (currents[i].Present()) remaining[i] = RemoveOwnLinks(ParseLinkList(currents[i]), originalLists[i]);
    }

    for (size_t i = 0; i < 2; ++i) {
        if (!currents[i].Present()) continue;
        environment.Notify(SetupEvent::CheckingLinks, kLinkedFonts[i]);
        // The list is read again just before writing. If it changed since it was parsed, writing
        // remaining would drop that change, so undo stops, possibly after the first list was
        // already written.
        if (ReadRegistryValue(links.get(), kLinkedFonts[i]) != currents[i]) {
            throw Failure(L"Font links changed during undo. Retry.");
        }
        // Example: Meiryo had no list before setup and now holds only setup's link, so remaining
        // is empty, the original is absent and the value is deleted. If the original existed, even
        // an empty remaining list is written back.
        if (!remaining[i].empty() || originals[i].Present()) {
            WriteRegistryValue(links.get(), kLinkedFonts[i], SerializeLinkList(remaining[i]));
        } else {
            WriteRegistryValue(links.get(), kLinkedFonts[i], RegistryValue());
        }
        environment.Notify(SetupEvent::Wrote, kLinkedFonts[i]);
    }
    // One flush after both lists persists both rewrites.
    FlushSetupKey(links.get(), L"Cannot persist undo");

    return L"The fallback links added by this setup were removed. Other font links were preserved.\n\n"
           L"The standalone Varkon RYN Unicode font remains installed so other apps are not broken. "
           L"You can remove it later using Windows Fonts settings if no longer needed.\n\n"
           L"Restart Windows before testing RYN.";
}
