// Objects that can copy their state from another object of a kind they know.
#pragma once

#include <string>

namespace platform {

class TPersistent {
public:
    virtual ~TPersistent() = default;

    // Copies source into this object. A kind this object does not know is
    // offered to source's AssignTo; when neither knows the other, EConvertError
    // "Cannot assign a <source class> to a <this class>".
    virtual void Assign(const TPersistent& source);
    virtual std::string ClassName() const { return "TPersistent"; }

protected:
    // Copies this object into dest; false when dest's kind is not known.
    virtual bool AssignTo(TPersistent& dest) const;
};

}  // namespace platform
