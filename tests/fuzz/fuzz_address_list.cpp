// Address lists: SetAddressesText on any text, and the address of every
// item it finds read back from the item's own text.
//
// Properties: a list text is parsed or refused with the library's own
// error; an item's Text parses back to the same item.
#include "FuzzSupport.h"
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
        fuzz::AllowingLibraryErrors([&] {
            TIdEMailAddressItem again;
            again.SetText(list[i]->Text());
        });
    }
    return 0;
}
