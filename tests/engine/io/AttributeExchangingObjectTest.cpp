#include <gtest/gtest.h>

#include "engine/io/CAttributes.h"
#include "engine/io/IAttributeExchangingObject.h"

using namespace korin;

namespace {

// Implements the exchange beside another counted interface, as the scene manager does.
class IOther : public virtual IReferenceCounted
{
};

class Plain : public io::IAttributeExchangingObject, public IOther
{
};

class Described : public io::IAttributeExchangingObject
{
public:
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* = nullptr) const override { out->addInt("value", Value); }
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* = nullptr) override { Value = in->getInt("value"); }
    int Value = 0;
};

} // namespace

TEST(AttributeExchangingObject, DefaultsExchangeNothing)
{
    io::CAttributes* set = new io::CAttributes();
    set->addInt("value", 4);
    Plain* plain = new Plain();
    plain->serializeAttributes(set);
    plain->deserializeAttributes(set);
    EXPECT_EQ(set->getAttributeCount(), 1);

    // One counter through both interfaces.
    IOther& other = *plain;
    io::IAttributeExchangingObject& exchanging = *plain;
    other.grab();
    EXPECT_EQ(exchanging.getReferenceCount(), 2);
    EXPECT_FALSE(exchanging.drop());
    EXPECT_TRUE(other.drop());

    Described described;
    described.Value = 9;
    io::CAttributes* out = new io::CAttributes();
    described.serializeAttributes(out);
    Described copy;
    copy.deserializeAttributes(out);
    EXPECT_EQ(copy.Value, 9);
    out->drop();
    set->drop();
}
