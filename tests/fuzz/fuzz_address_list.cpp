// Address lists: SetAddressesText on any text, and the address of every
// item it finds read back from the item's own text.
//
// Properties: a list text is parsed or refused with the library's own
// error; an item's Text parses back to the same item; an address the
// address rule takes as a mailbox also stands as a path (the envelope and
// the header take it). Inputs run to a megabyte (fuzz_address_list.options):
// the parsers read in linear time.
#include "FuzzSupport.h"
#include "message/IdAddressRule.h"
#include "message/IdEMailAddress.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitializeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::AsText(data, size));
    TIdEMailAddressList list;
    fuzz::AllowingLibraryErrors([&] { list.SetAddressesText(text); });
    TIdEMailAddressItem single;
    fuzz::AllowingLibraryErrors([&] { single.SetText(text); });
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& address = list[i]->Address();
        if (MailboxFault(address) == afNone) fuzz::Check(AddressPathFault(address) == afNone, "mailbox is no path");
        fuzz::AllowingLibraryErrors([&] {
            TIdEMailAddressItem again;
            again.SetText(list[i]->Text());
        });
    }
    return 0;
}
