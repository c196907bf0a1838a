// A second writer of stored variants for the tests: an application object
// of its own with a session on the database of the connection string
// (the object server from the registry of QYX_REGISTRY_DIR), which stores
// the texts "<tag>-0" to "<tag>-<count - 1>" through one StoreVariants and
// prints each id and text on a line of its own. Exits 1 on a failure.
//   store_variants_writer <connection string> <tag> <count>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "automation/loader.h"
#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/collection.h"
#include "bizlayer/utilities.h"

using namespace qyx::bizlayer;

namespace {

void put(IDispatch* object, const char* name, const char* text)
{
    const VariantValue value = VariantValue::text(text);
    callApplication(object, name, {CallArgument::byValue(value.get())}, DISPATCH_PROPERTYPUT);
}

int run(const char* connectString, const std::string& tag, int count)
{
    ObjectRef<IDispatch> session;
    raiseOnFailure(CoCreateInstance("VxSession", nullptr, IID_IDispatch, session.outVoid()));
    put(session.get(), "DatabaseConnectionString", connectString);
    put(session.get(), "CompanyId", "000");
    callApplication(session.get(), "connectToDatabase", {});
    BmAppServerClass server;
    server.AddRef();
    ObjectRef<BmApp> app;
    raiseOnFailure(server.getBmApp(app.out()));
    raiseOnFailure(app->putref_theBdSession(session.get()));
    // The framework's classes get default business objects.
    ObjectRef<Collection> clusters;
    raiseOnFailure(app->get_theClusters(clusters.out()));
    const VariantValue factory = getItem(*clusters, "clDefault");
    raiseOnFailure(clusters->Add(factory.get(), VariantValue::text("KMX").get()));

    ObjectRef<IDispatch> made;
    raiseOnFailure(app->newStoreVariants(made.out()));
    const ObjectRef<StoreVariants> variants = queryObject<StoreVariants>(made.get());
    for (int i = 0; i < count; ++i) {
        const std::string text = tag + "-" + std::to_string(i);
        std::int32_t id = 0;
        raiseOnFailure(variants->store(VariantValue::text(text).get(), &id));
        std::printf("%d %s\n", id, text.c_str());
    }
    std::fflush(stdout);
    // The node and the application object hold each other.
    ObjectRef<IDispatch> node;
    raiseOnFailure(variants->get_myBmObject(node.out()));
    if (node) {
        const ObjectRef<IDispatch> base = objectOf(callApplication(node.get(), "myBmBase", {}, DISPATCH_PROPERTYGET).get());
        callApplication(base.get(), "myBmObject", {CallArgument::byValue(VariantValue::object(nullptr).get())},
                        DISPATCH_PROPERTYPUTREF);
    }
    raiseOnFailure(app->putref_myChildren(nullptr));
    raiseOnFailure(app->putref_theBdSession(nullptr));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: store_variants_writer <connection string> <tag> <count>\n");
        return 2;
    }
    try {
        return run(argv[1], argv[2], std::atoi(argv[3]));
    } catch (const RuntimeError& e) {
        std::fprintf(stderr, "store_variants_writer: error %d: %s\n", e.number(), e.description().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_variants_writer: %s\n", e.what());
    }
    return 1;
}
