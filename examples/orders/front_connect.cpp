/*
 * Connects the application object, registers class factories, then prints what start-up left
 * behind, before reading one article through a default business object. Most calls go late-bound
 * by name through callApplication, and only BmDefault, the error stack and the idle tasks are used
 * through typed interfaces. The steps depend on their order: the session comes from the connected
 * application, the cluster name from the session's dictionary, and the last part needs both the
 * session and the factories in theClusters. A failing call passed to raiseOnFailure ends the run
 * there, except for the language array, whose failure is the result to show.
 */
#include "front_connect.h"

#include "business_objects.h"

#include <cstdio>

#include "automation/safearray.h"
#include "bizlayer/utilities.h"
#include "bizlayer/application_call.h"
#include "bizlayer/layer.h"
#include "bizlayer/values.h"
#include "platform/event_loop.h"
#include "platform/system_info.h"

using namespace qyx::bizlayer;

namespace {

// Reads a property late-bound, without arguments. The VariantValue owns the answer, so objects and
// strings in it live as long as the returned value does.
VariantValue get(IDispatch* object, const char* name)
{
    return callApplication(object, name, {}, DISPATCH_PROPERTYGET);
}

// Copies the property into a std::string, so the text outlives the temporary variant that get
// returns.
std::string text(IDispatch* object, const char* name) { return textOf(get(object, name).get()); }

}  // namespace

void connectAndLogIn(BmApp& app, const std::function<std::string(std::string)>& shown,
                     const std::function<std::string()>& startedUp)
{
    raiseOnFailure(app.connect());
    ObjectRef<IDispatch> session;
    raiseOnFailure(app.get_theBdSession(session.out()));
    std::printf("  connect on the same application object: the session connected to %s\n",
                shown(text(session.get(), "DatabaseConnectionString")).c_str());

    // The repository's dictionary, read for the first session.
    const VariantValue article = VariantValue::text("Article");
    // The descriptor serves twice: its Id shows that the dictionary was read, and its ClusterName
    // below becomes the key for the class factory.
    const ObjectRef<IDispatch> descriptor =
        objectOf(callApplication(session.get(), "getDescriptor", {CallArgument::byValue(article.get())}).get());
    std::printf("    orders.dic read from the repository: the session knows the class %s\n",
                text(descriptor.get(), "Id").c_str());

    // The class factory of the example's classes, under their cluster, for
    // the application object's newBmObject.
    const std::string cluster = text(descriptor.get(), "ClusterName");
    ObjectRef<Collection> factories;
    raiseOnFailure(app.get_theClusters(factories.out()));
    // The factory is filed under the cluster name taken from the dictionary, not under a literal,
    // so key and dictionary cannot drift apart. The local reference ends with this function; after
    // that the factory lives on what the collection holds.
    const auto classFactory = ObjectRef<orders::ClassFactory>::adopt(new orders::ClassFactory(app));
    addToCollection(*factories, VariantValue::object(classFactory.get()).get(), cluster);
    std::printf("    the example's class factory put into theClusters under \"%s\", the cluster of its classes\n",
                cluster.c_str());
    // The framework's classes (cluster "KMX": stored values, sort-and-select
    // sets) get default business objects from the default class factory.
    addToCollection(*factories, getItem(*factories, "clDefault").get(), "KMX");
    std::printf("    the default class factory put into theClusters under \"KMX\", the cluster of the framework's "
                "classes\n");

    // The login object over NFwLogin, with the explorer's values.
    ObjectRef<IDispatch> login;
    raiseOnFailure(app.get_login(login.out()));
    // The login name is needed only to mask values in the output. Without one, "Unknown" takes its
    // place in the comparisons below.
    const std::string user = qyx::platform::loginName().value_or("Unknown");
    for (const char* name : {"company", "client", "user", "subsidiary", "role"}) {
        std::string value = text(login.get(), name);
        const std::string key = name;
        // Values that depend on who runs the example are replaced by a description, which keeps
        // the output the same for all users. With the login name "miller", user "miller" and role
        // "mil" are masked; a role "admin" would be printed in quotes as it is. A name shorter
        // than three characters is compared whole, since substr stops at its end.
        if (key == "user" && value == user) value = "(the effective user's login name)";
        else if (key == "role" && value == user.substr(0, 3)) value = "(the user name's first three characters)";
        else value = '"' + value + '"';
        std::printf("    login.%s = %s\n", name, value.c_str());
    }
    const ObjectRef<IDispatch> loginBase = objectOf(get(login.get(), "myBmBase").get());
    // The login base became the active master; then the log's table wrote
    // "Application started" under its own base, which stays active.
    const std::int32_t master = longOf(callApplication(session.get(), "getBwMaster", {}).get());
    // The session's master and the login base are compared by object number, not by pointer.
    const std::int32_t number = longOf(get(loginBase.get(), "myObjectNr").get());
    // The active master may be unset, so it is tested before its class name is read; "Nothing" is
    // printed in that case.
    const std::string active = layerState().theActiveMaster
                                   ? textOf(get(layerState().theActiveMaster.get(), "myClassName").get())
                                   : std::string("Nothing");
    std::printf("    the active master: a base of %s (%s the login base), getBwSessionId = %d\n", active.c_str(),
                master == number ? "it is" : "not", longOf(callApplication(session.get(), "getBwSessionId", {}).get()));

    // The controller's start-up, once the idle timer is on.
    ObjectRef<BmOnIdle> tasks;
    raiseOnFailure(app.get_theTasks(tasks.out()));
    // put_timerOn takes the address of its value, hence the named variable.
    VARIANT_BOOL on = VARIANT_TRUE;
    raiseOnFailure(tasks->put_timerOn(&on));
    // Blocks in the event loop until something asks it to quit. The timer has to be on before
    // this, and startedUp is asked only afterwards, when onIdle has had its chance to run.
    qyx::platform::runUntilQuit();
    std::printf("    the controller's onIdle(\"%s\") ran at idle time\n", startedUp().c_str());

    ObjectRef<IDispatch> log;
    raiseOnFailure(app.get_theLogObject(log.out()));
    std::printf("    the log's hasDbConnection = %s\n",
                booleanOf(get(log.get(), "hasDbConnection").get()) ? "True" : "False");

    // A language id longer than the column.
    VariantValue languages = VariantValue::text(std::string(40, 'x'));
    // The result is kept instead of going through raiseOnFailure, because the refusal is what this
    // step shows.
    const HRESULT refused = app.setLanguageArray(&languages.get());
    ObjectRef<ErrorStack> stack;
    raiseOnFailure(app.get_theErrorStack(stack.out()));
    std::int16_t count = 0;
    raiseOnFailure(stack->get_count(&count));
    ObjectRef<ErrorInfo> last;
    // Entries count from 0, so with three entries the last is number 2. With an empty stack `last`
    // stays null and the line below prints "none" and an empty text.
    if (count > 0) raiseOnFailure(stack->getError(static_cast<std::int16_t>(count - 1), last.out()));
    // The mask keeps the low 16 bits, the code part of an HRESULT: 0x800A0005 would print as 5.
    // The strings made by text() live until the whole printf statement ends, so their c_str()
    // pointers hold for the call.
    std::printf("    setLanguageArray of a 40-character id fails with %d; the stack's last entry: %s \"%s\"\n",
                static_cast<int>(refused & 0xFFFF),
                last ? text(last.get(), "ErrorId").c_str() : "none", last ? text(last.get(), "Text").c_str() : "");

    // A default business object over the articles, from LxDefault.
    ObjectRef<Collection> clusters;
    raiseOnFailure(app.get_theClusters(clusters.out()));
    VariantValue factory;
    // The variant keeps the factory alive; pdispVal below is only borrowed from it and must not be
    // used after `factory` is gone.
    raiseOnFailure(clusters->Item(VariantValue::text("clDefault").get(), factory.out()));
    VariantValue className = VariantValue::text("Article");
    const ObjectRef<IDispatch> facade = objectOf(
        callApplication(factory.get().pdispVal, "newBmObject", {CallArgument::byReference(className.get())}).get());
    const ObjectRef<IDispatch> base = objectOf(get(facade.get(), "myBmBase").get());
    // A default business object is not tied to one class, so its base is told the class name here,
    // before init runs.
    callApplication(base.get(), "myClassName", {CallArgument::byValue(VariantValue::text("Article").get())},
                    DISPATCH_PROPERTYPUT);
    // The same object seen through its typed interface, for init and getAttribute; the calls
    // before went by name.
    const ObjectRef<BmDefault> early = queryObject<BmDefault>(facade.get());
    // init wants the address of an IDispatch pointer, so the application object is first converted
    // into a variable of that type.
    IDispatch* parent = &app;
    VARIANT_BOOL done = VARIANT_FALSE;
    raiseOnFailure(early->init(&parent, VariantValue::missing().get(), VariantValue::missing().get(), &done));
    // An empty Article object serves as the search key: its id is set to 1, and its own getObject
    // without arguments then answers the article found by that id.
    const ObjectRef<IDispatch> probe =
        objectOf(callApplication(session.get(), "getObject", {CallArgument::byValue(article.get())}).get());
    const VariantValue key = VariantValue::text("id");
    const VariantValue wanted = VariantValue::number(1);
    callApplication(probe.get(), "setAttribute", {CallArgument::byValue(key.get()), CallArgument::byValue(wanted.get())});
    VariantValue found = callApplication(probe.get(), "getObject", {});
    // Passed by reference, so it needs a variable of its own that stays alive during the call.
    VariantValue updateParent = VariantValue::boolean(false);
    callApplication(base.get(), "attachDataObject",
                    {CallArgument::byReference(found.get()), CallArgument::byReference(updateParent.get())});
    TextArgument name("name");
    VariantValue value;
    // The name is read through the facade although the article was attached to its base, which
    // shows that the two work together.
    raiseOnFailure(early->getAttribute(name.address(), value.out()));
    std::printf("    a BmDefault from LxDefault over Article (init %s) reads the name of article 1: \"%s\"\n",
                done != VARIANT_FALSE ? "True" : "False", textOf(value.get()).c_str());
    // The facade and its base hold each other.
    callApplication(base.get(), "myBmObject", {CallArgument::byValue(VariantValue::object(nullptr).get())},
                    DISPATCH_PROPERTYPUTREF);
}
