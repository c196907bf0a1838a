// Confirm and cancel of a transaction of business objects: who is asked
// and told in which order when a member refuses or raises, what a confirm
// without changes and a cancel leave behind.
#include "orders_layer_support.h"

#include <algorithm>

namespace {

using namespace qyx::test;

class ConfirmAndCancel : public OrdersLayer {
protected:
    // Three customers' business objects: the first a master, the other two
    // its members; skips while the transaction members are not built.
    bool openTransaction()
    {
        for (int i = 0; i < 3; ++i) members.push_back(top("Customer"));
        if (members[0]->base()->beginTransaction() == E_NOTIMPL) return false;
        for (int i = 1; i < 3; ++i) {
            IDispatch* joining = members[static_cast<std::size_t>(i)]->self();
            if (members[0]->base()->addToTransaction(&joining) == E_NOTIMPL) return false;
        }
        return true;
    }
    std::string id(int i) { return readText([&](BSTR* t) { return members[static_cast<std::size_t>(i)]->base()->get_objectId(t); }); }
    bool inTransaction(int i)
    {
        VARIANT_BOOL in = VARIANT_FALSE;
        EXPECT_EQ(members[static_cast<std::size_t>(i)]->base()->inTransaction(&in), S_OK);
        return truth(in);
    }

    std::vector<ObjectRef<OrdersTestBusiness>> members;
};

TEST_P(ConfirmAndCancel, TheRefusingMemberAndThoseBeforeItAreToldLastFirst)
{
    if (!openTransaction()) GTEST_SKIP() << "the transaction members are not built yet";
    members[1]->refuses = true;
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_TRUE;
    ASSERT_EQ(members[0]->base()->confirm(&confirmed), S_OK);
    EXPECT_FALSE(truth(confirmed));
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":preConfirm", id(1) + ":preConfirm",
                                             id(1) + ":noConfirm(Customer)", id(0) + ":noConfirm(Customer)"}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(inTransaction(i)) << i;
    EXPECT_EQ(stackCount(), 0);
}

TEST_P(ConfirmAndCancel, AnErrorOfAPreConfirmIsARefusalAndReachesTheCaller)
{
    if (!openTransaction()) GTEST_SKIP() << "the transaction members are not built yet";
    members[1]->raises = 11011;
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_TRUE;
    EXPECT_EQ(numberOf(members[0]->base()->confirm(&confirmed)), 11011);
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":preConfirm", id(1) + ":preConfirm",
                                             id(1) + ":noConfirm(Customer)", id(0) + ":noConfirm(Customer)"}));
    const std::vector<std::int32_t> numbers = stackedNumbers();
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 11011), numbers.end());
    EXPECT_TRUE(inTransaction(2));
}

TEST_P(ConfirmAndCancel, AConfirmWithoutChangesEndsTheTransactionOfEveryMember)
{
    if (!openTransaction()) GTEST_SKIP() << "the transaction members are not built yet";
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_FALSE;
    ASSERT_EQ(members[0]->base()->confirm(&confirmed), S_OK);
    EXPECT_TRUE(truth(confirmed));
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":preConfirm", id(1) + ":preConfirm", id(2) + ":preConfirm",
                                             id(0) + ":postConfirm", id(1) + ":postConfirm", id(2) + ":postConfirm"}));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(inTransaction(i)) << i;
    ObjectRef<Collection> list;
    members[0]->base()->get_myTransactionList(list.out());
    EXPECT_FALSE(list);
    EXPECT_EQ(stackCount(), 0);
}

TEST_P(ConfirmAndCancel, CancelOnAMemberIsTheMastersAndTellsEveryMember)
{
    if (!openTransaction()) GTEST_SKIP() << "the transaction members are not built yet";
    log.clear();
    VARIANT_BOOL answer = VARIANT_TRUE;
    ASSERT_EQ(members[2]->base()->cancel(&answer), S_OK);
    EXPECT_FALSE(truth(answer)) << "the master's cancel answers False";
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":postCancel", id(1) + ":postCancel", id(2) + ":postCancel"}));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(inTransaction(i)) << i;
}

INSTANTIATE_TEST_SUITE_P(Databases, ConfirmAndCancel, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
