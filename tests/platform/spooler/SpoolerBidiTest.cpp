// The spooler's bidirectional channel: binding to queues (checked against
// their descriptors), "Get" requests answered from the queue's stored values,
// and the answers handed out in task memory.
#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComInstances.h"
#include "platform/com/ComPtr.h"
#include "platform/com/TaskMemory.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/Bidi.h"

#include "support/FirstSchemaSpoolerStore.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace win;
using machine::ScopedThreadIdentity;

// An ordinary user id that the tests put on the thread to bind without the system's rights.
constexpr std::uint32_t kStandardUser = 4242;
constexpr const char16_t* kUrl = u"\\Printer.DeviceInfo.NetworkingInfo:PresentationUrl";
constexpr const char16_t* kPages = u"\\Printer.Status.Summary:PageCount";
// 0x8007 marks an HRESULT that carries a Win32 code in its low half; here that is 0x0709, or 1801.
constexpr HRESULT kNoSuchQueue = static_cast<HRESULT>(0x80070709u);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);

// One answer item as the request hands it out, copied out of task memory.
struct Item {
    // Starts as a failure, so an item that was never filled cannot pass for an answer.
    HRESULT result = E_FAIL;
    std::u16string schema;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Gives each test an apartment, an unbound channel and two queues: Office with no descriptor of
// its own, and Locked with a narrow one.
class SpoolerBidi : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        // COM has to be initialised on this thread before the channel can be created.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(machine::addLocalPrinter({.name = u"Office", .driverName = u"Driver"}), 0u);
        // The descriptor holds a single allow entry, for the local system (SY). Anyone else
        // matches no entry and is refused.
        ASSERT_EQ(
            machine::addLocalPrinter(
                {.name = u"Locked", .driverName = u"Driver", .security = u"D:(A;;0xF000C;;;SY)"}),
            0u);
        ASSERT_EQ(CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl,
                                   bidi_.putVoid()),
                  S_OK);
    }
    // The channel must be released before CoUninitialize, while COM is still running on the
    // thread.
    void TearDown() override {
        bidi_.reset();
        CoUninitialize();
    }

    // Passing null leaves the request without a schema, which a send must refuse.
    static ComPtr<IBidiRequest> request(const char16_t* schema) {
        ComPtr<IBidiRequest> made;
        EXPECT_EQ(CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBidiRequest, made.putVoid()),
                  S_OK);
        if (made && schema != nullptr) {
            EXPECT_EQ(made->SetSchema(schema), S_OK);
        }
        return made;
    }
    // The send's result and, when it has one, the first item.
    Item get(const char16_t* schema, DWORD* count = nullptr) {
        // Uses a new request for each call, so the count and the item belong to this send alone.
        ComPtr<IBidiRequest> asked = request(schema);
        Item item;
        item.result = bidi_->SendRecv(BIDI_ACTION_GET, asked.get());
        DWORD items = 0;
        // The count can be asked for even after a failed send, so callers get it in either case.
        EXPECT_EQ(asked->GetEnumCount(&items), S_OK);
        if (count != nullptr) {
            *count = items;
        }
        // With no item to fetch, the schema and the data stay empty and only the result tells
        // something.
        if (FAILED(item.result) || items == 0) {
            return item;
        }
        LPWSTR answerSchema = nullptr;
        BYTE* data = nullptr;
        DWORD size = 0;
        EXPECT_EQ(asked->GetOutputData(0, &answerSchema, &item.type, &data, &size), S_OK);
        // Both blocks belong to the caller. They are copied into the item first and then freed
        // with CoTaskMemFree.
        item.schema = answerSchema;
        item.data.assign(data, data + size);
        CoTaskMemFree(answerSchema);
        CoTaskMemFree(data);
        return item;
    }

    ComPtr<IBidiSpl> bidi_;
};

TEST_F(SpoolerBidi, AnswersEachSchemaWithTheQueuesStoredValue) {
    // The queue is written in three different cases here and in the bind below, and all of them
    // reach the same one.
    ASSERT_EQ(machine::setBidiString(u"office", kUrl, u"http://10.0.0.5/"), 0u);
    ASSERT_EQ(machine::setBidiInteger(u"Office", kPages, -2), 0u);
    ASSERT_EQ(bidi_->BindDevice(u"OFFICE", BIDI_ACCESS_USER), S_OK);

    const Item url = get(kUrl);
    ASSERT_EQ(url.result, S_OK);
    EXPECT_EQ(url.schema, kUrl);
    EXPECT_EQ(url.type, BIDI_STRING);
    const std::u16string text = u"http://10.0.0.5/";
    // The text has 16 characters; with the terminator that is 17 units of two bytes, 34 in all.
    ASSERT_EQ(url.data.size(), (text.size() + 1) * 2) << "the terminator is counted";
    EXPECT_EQ(std::memcmp(url.data.data(), text.c_str(), url.data.size()), 0);

    const Item pages = get(kPages);
    EXPECT_EQ(pages.type, BIDI_INT);
    // -2 is 0xFFFFFFFE in 32-bit two's complement, stored with the lowest byte first.
    EXPECT_EQ(pages.data, (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}));

    // A value set again is replaced, also by one of another type.
    ASSERT_EQ(machine::setBidiInteger(u"Office", kUrl, 7), 0u);
    EXPECT_EQ(get(kUrl).type, BIDI_INT);

    DWORD count = 9;
    // An unknown schema is not an error: the send succeeds and only the count of 0 shows that
    // there was no answer.
    EXPECT_EQ(get(u"\\Printer.Unknown:Thing", &count).result, S_OK);
    EXPECT_EQ(count, 0u) << "a schema the device does not answer gives no item";
}

TEST_F(SpoolerBidi, NamesThatAreNoLocalQueueDoNotBind) {
    ASSERT_EQ(machine::setBidiString(u"Office", kUrl, u"http://10.0.0.5/"), 0u);
    // An unknown name, a server address, an empty name, and a real queue name with a trailing
    // comma: none of them may fall back to Office.
    for (const char16_t* name : {u"Nobody", u"\\\\http://server\\Office", u"", u"Office,"}) {
        // Binds successfully in each round, so the E_HANDLE below can only come from the failed
        // bind having dropped that binding.
        ASSERT_EQ(bidi_->BindDevice(u"Office", BIDI_ACCESS_USER), S_OK);
        EXPECT_EQ(bidi_->BindDevice(name, BIDI_ACCESS_USER), kNoSuchQueue);
        EXPECT_EQ(get(kUrl).result, E_HANDLE) << "the earlier binding went with the failed one";
    }
    // Storing a value checks both the queue and the schema, so nothing can be stored for a queue
    // that does not exist or under an empty schema.
    EXPECT_EQ(machine::setBidiString(u"Nobody", kUrl, u"x"), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(machine::setBidiString(u"Office", u"", u"x"), ERROR_INVALID_PARAMETER);
}

TEST_F(SpoolerBidi, BindingIsCheckedAgainstTheQueuesDescriptor) {
    // Both values are stored before the identity changes, so the user's part tests only binding
    // and reading.
    ASSERT_EQ(machine::setBidiString(u"Locked", kUrl, u"http://10.0.0.9/"), 0u);
    ASSERT_EQ(machine::setBidiString(u"Office", kUrl, u"http://10.0.0.5/"), 0u);
    {
        // The identity holds for this scope only; the system's part below gets its own.
        const ScopedThreadIdentity user = ScopedThreadIdentity::asLinuxUser(kStandardUser);
        EXPECT_EQ(bidi_->BindDevice(u"Locked", BIDI_ACCESS_USER), kAccessDenied);
        EXPECT_EQ(get(kUrl).result, E_HANDLE);
        // Everyone may print to Office; administering it is another matter.
        EXPECT_EQ(bidi_->BindDevice(u"Office", BIDI_ACCESS_ADMINISTRATOR), kAccessDenied);
        EXPECT_EQ(get(kUrl).result, E_HANDLE);
        EXPECT_EQ(bidi_->BindDevice(u"Office", BIDI_ACCESS_USER), S_OK);
        EXPECT_EQ(get(kUrl).result, S_OK);
    }
    {
        // The system is named in Locked's descriptor and may bind even with administrator access.
        const ScopedThreadIdentity system = ScopedThreadIdentity::asSystem();
        EXPECT_EQ(bidi_->BindDevice(u"Locked", BIDI_ACCESS_ADMINISTRATOR), S_OK);
        EXPECT_EQ(get(kUrl).result, S_OK);
    }
}

TEST_F(SpoolerBidi, RefusesWhatItCannotDo) {
    // The request is made while the channel is unbound, and it stays usable for the later sends.
    ComPtr<IBidiRequest> asked = request(kUrl);
    EXPECT_EQ(bidi_->SendRecv(BIDI_ACTION_GET, asked.get()), E_HANDLE) << "unbound";
    EXPECT_EQ(bidi_->UnbindDevice(), E_HANDLE);
    EXPECT_EQ(bidi_->BindDevice(nullptr, BIDI_ACCESS_USER), E_POINTER);
    // 3 is neither the user nor the administrator access value.
    EXPECT_EQ(bidi_->BindDevice(u"Office", 3), E_INVALIDARG);
    // Needed before the checks that follow: an unbound channel would answer E_HANDLE and hide the
    // argument errors.
    ASSERT_EQ(bidi_->BindDevice(u"Office", BIDI_ACCESS_USER), S_OK);
    EXPECT_EQ(bidi_->SendRecv(u"Set", asked.get()), E_INVALIDARG);
    EXPECT_EQ(bidi_->SendRecv(BIDI_ACTION_GET, request(nullptr).get()), E_INVALIDARG);
    EXPECT_EQ(bidi_->SendRecv(nullptr, asked.get()), E_POINTER);
    EXPECT_EQ(bidi_->SendRecv(BIDI_ACTION_GET, nullptr), E_POINTER);
    EXPECT_EQ(asked->SetSchema(nullptr), E_POINTER);

    // Non-null start values show that the call clears both pointers. No send with this request has
    // succeeded, so it has no item 0.
    LPWSTR schema = reinterpret_cast<LPWSTR>(1);
    BYTE* data = reinterpret_cast<BYTE*>(1);
    DWORD type = 9;
    DWORD size = 9;
    EXPECT_EQ(asked->GetOutputData(0, &schema, &type, &data, &size),
              HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(schema, nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(asked->GetEnumCount(nullptr), E_POINTER);
}

TEST_F(SpoolerBidi, HandsOutNothingWhenTaskMemoryRunsOut) {
    ASSERT_EQ(machine::setBidiString(u"Office", kUrl, u"http://10.0.0.5/"), 0u);
    ASSERT_EQ(bidi_->BindDevice(u"Office", BIDI_ACCESS_USER), S_OK);
    ComPtr<IBidiRequest> asked = request(kUrl);
    // The request keeps the answer, so both rounds below ask for the same item without sending
    // again.
    ASSERT_EQ(bidi_->SendRecv(BIDI_ACTION_GET, asked.get()), S_OK);
    // The item is handed out in two blocks, one for the schema and one for the data. Failing the
    // first and then the second allocation shows that a half-finished answer is not handed out
    // either.
    for (const unsigned failing : {1u, 2u}) {
        const machine::ScopedFailure noMemory("CoTaskMemAlloc", ERROR_NOT_ENOUGH_MEMORY, failing);
        LPWSTR schema = nullptr;
        BYTE* data = nullptr;
        DWORD type = 0;
        DWORD size = 0;
        EXPECT_EQ(asked->GetOutputData(0, &schema, &type, &data, &size), E_OUTOFMEMORY);
        EXPECT_EQ(schema, nullptr);
        EXPECT_EQ(data, nullptr);
    }
}

TEST_F(SpoolerBidi, BindUnbindAndSendAreSpoolerCalls) {
    // Empties the log, so calls made during SetUp do not count.
    machine::clearSpoolerCallLog();
    ASSERT_EQ(bidi_->BindDevice(u"Office", BIDI_ACCESS_USER), S_OK);
    get(kUrl);
    ASSERT_EQ(bidi_->UnbindDevice(), S_OK);
    // The list must match exactly: creating the request, setting its schema and asking for its
    // count leave no entry.
    EXPECT_EQ(machine::spoolerCallLog(),
              (std::vector<std::string>{"BindDevice", "SendRecv", "UnbindDevice"}));
}

// Does not use the fixture, whose SetUp would already have initialised COM. It therefore needs a
// machine folder of its own.
TEST(SpoolerBidiClasses, NeedAnApartment) {
    corvane::testing::ScopedMachineFolder folder;
    ComPtr<IBidiSpl> bidi;
    EXPECT_EQ(CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl,
                               bidi.putVoid()),
              CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(
        CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_LOCAL_SERVER, IID_IBidiSpl, bidi.putVoid()),
        REGDB_E_CLASSNOTREG)
        << "in-process only";
    // The class can be created, but it does not offer the request interface, so the error differs
    // from that of a class that is not registered.
    ComPtr<IBidiRequest> wrong;
    EXPECT_EQ(CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiRequest,
                               wrong.putVoid()),
              E_NOINTERFACE);
    CoUninitialize();
}

// A store made before the bidi values gets their table and keeps its queues.
TEST(SpoolerBidiSchema, AnOlderStoreIsTakenUp) {
    corvane::testing::ScopedMachineFolder folder;
    // The old store has to be on disk before the first spooler call, so that this call is the one
    // that opens it. The macro stops the test if writing the store failed.
    ASSERT_NO_FATAL_FAILURE(corvane::testing::writeFirstSchemaSpoolerStore(folder.path()));

    EXPECT_EQ(machine::setBidiString(u"old printer", kUrl, u"http://10.0.0.5/"), 0u);
    ComPtr<IBidiSpl> bidi;
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl,
                               bidi.putVoid()),
              S_OK);
    // The queue from the old store is still known, and its name is matched without regard to case.
    EXPECT_EQ(bidi->BindDevice(u"Old Printer", BIDI_ACCESS_USER), S_OK);
    // Released by hand, because the pointer would otherwise let go only at the end of the scope,
    // after CoUninitialize.
    bidi.reset();
    CoUninitialize();
}

} // namespace
