/*
 * Exercises business-object bases beyond plain attributes: dictionary and run-time properties, a
 * value answered through a reference, BLOBs in chunks and files, and named actions under access
 * rights. One order with its lines is set up once and shared by the run-time property step and the
 * action step, while the other steps make their own objects and release them. The steps run in
 * order, and the actions change the shared lines, so the price sum is taken before them. Each base
 * is reached through its business object and has to be cleaned up after that object lets go of it.
 */
#include "front_objects.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "automation/safearray.h"
#include "bizlayer/application_call.h"
#include "bizlayer/runtime_error.h"
#include "bizlayer/values.h"
#include "business_objects.h"
#include "front_support.h"

namespace {

using namespace qyx::bizlayer;

// Raises a failed HRESULT as an error, so a step stops at its first failing call.
void must(HRESULT hr) { raiseOnFailure(hr); }

// A step of the block; its name tells what it shows.
template <class Step>
void step(const char*, Step&& body)
{
    // Runs the body at once, which lets the lambdas capture locals by reference. The name is not
    // used, and a failure raised inside passes straight through to the caller.
    body();
}

// The business object's init, late-bound as the layer calls it.
void initBusiness(IDispatch* business, IDispatch* parent, const VARIANT& aReference)
{
    // The parent goes by reference and therefore needs a variable that lives through the call; the
    // reference description goes by value.
    VariantValue given = VariantValue::object(parent);
    callApplication(business, "init", {CallArgument::byReference(given.get()), CallArgument::byValue(aReference)});
}

template <class Business>
ObjectRef<Business> topNode(BmApp& app)
{
    // Makes the object and initialises it with the application as its parent and no reference, so
    // it stands on its own and follows no other object.
    ObjectRef<Business> made = Business::make(app);
    initBusiness(made.get(), &app, VariantValue::missing().get());
    return made;
}

// Adds the raising of failures to the shared attach, which only returns its HRESULT.
void attach(BmBase& base, IDispatch* object) { must(orders::front::attach(base, object)); }

using orders::front::nameArray;

// Element 0 of a property array as text.
std::string first(const VARIANT& values)
{
    // A value that is no array prints as "Empty", and a Null element as "Null", so an absent
    // property can be told from one without a value.
    if ((values.vt & VT_ARRAY) == 0) return "Empty";
    VariantValue element;
    const std::int32_t zero = 0;
    SafeArrayGetElement(values.parray, &zero, element.out());
    return isNull(element.get()) ? "Null" : textOf(element.get());
}

// Makes test data as a byte array whose content depends on the offset `from`, so separately made
// chunks join into one continuous pattern.
VariantValue bytes(std::size_t count, std::size_t from)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<std::uint32_t>(count));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    // The pattern repeats every 251 bytes. Byte 999 of the sheet is 246, and the chunk starting at
    // 1000 goes on with 247, so a shifted or swapped chunk would not fit its neighbours.
    for (std::size_t i = 0; i < count; ++i) static_cast<std::uint8_t*>(data)[i] = static_cast<std::uint8_t>((from + i) % 251);
    SafeArrayUnaccessData(array);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = array;
    // The array is not destroyed here; it goes into the variant whose contents take takes over.
    return VariantValue::take(value);
}

// Answers 0 for anything but a byte array. Bounds are inclusive, so 0 to 999 gives 1000 bytes.
std::size_t sizeOf(const VARIANT& chunk)
{
    if (chunk.vt != (VT_ARRAY | VT_UI1)) return 0;
    std::int32_t lower = 0;
    // With lower 0 and upper -1 the size comes out as 0 unless the bounds are read.
    std::int32_t upper = -1;
    SafeArrayGetLBound(chunk.parray, 1, &lower);
    SafeArrayGetUBound(chunk.parray, 1, &upper);
    return static_cast<std::size_t>(upper - lower + 1);
}

// The chunk sizes getBlobAttribute answers until the last, joined by ", ".
std::string readChunks(BmBase& base)
{
    TextArgument attribute("datasheet");
    std::string sizes;
    // At most ten reads, so a base that never reports the last chunk cannot keep the loop going.
    for (int i = 0; i < 10; ++i) {
        VARIANT_BOOL all = VARIANT_FALSE;
        VariantValue chunk;
        must(base.getBlobAttribute(attribute.address(), &all, chunk.out()));
        // A BLOB of whole chunks ends with a Null read that leaves `all` as
        // it was.
        if (chunk.get().vt == VT_NULL) break;
        // The size is added before `all` is tested, because the chunk that comes with `all` set
        // still carries data.
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(sizeOf(chunk.get()));
        if (all != VARIANT_FALSE) break;
    }
    return sizes;
}

// Fetches the container from the base on each call, so counts taken before and after an action do
// not rest on an old pointer.
std::int32_t lineCount(BmBase& lines)
{
    ObjectRef<IDispatch> container;
    must(lines.get_myBdDataContainer(container.out()));
    const VariantValue force = VariantValue::boolean(true);
    return longOf(callApplication(container.get(), "getSize", {CallArgument::byValue(force.get())}).get());
}

// Lets go of a business object and removes its base, which the business
// object held.
template <class Business>
void release(ObjectRef<Business>& object)
{
    // An empty reference is left alone, so releasing twice does no harm.
    if (!object) return;
    // Takes a reference of its own on the base. Without it the base could go away with the
    // business object in the next line, and cleanup would be called on a dead pointer.
    const ObjectRef<BmBase> base = ObjectRef<BmBase>::share(object->base());
    object.reset();
    VARIANT_BOOL removed = VARIANT_FALSE;
    base->cleanup(&removed);
}

// Returns the HRESULT instead of raising it, so the caller can wrap it in must or, for the refused
// "Delete", print it.
HRESULT action(BmBase& base, const char* name)
{
    TextArgument text(name);
    return base.actionCall(text.address());
}

}  // namespace

void showPropertiesBlobsAndActions(BmApp& app, IDispatch* session, const std::filesystem::path& folder)
{
    std::printf("\nThe example's properties, data sheets and actions:\n");

    step("dictionary properties", [&] {
        ObjectRef<orders::Customer> customer = topNode<orders::Customer>(app);
        ObjectRef<orders::OrderLine> line = topNode<orders::OrderLine>(app);
        TextArgument name("name");
        TextArgument quantity("quantity");
        VariantValue label;
        VariantValue defaults;
        // The properties are asked for as an array of names and come back as an array too; with
        // one name asked for, element 0 is the answer.
        must(customer->base()->getProperties(name.address(), nameArray({"label"}).get(), label.out()));
        must(line->base()->getProperties(quantity.address(), nameArray({"default"}).get(), defaults.out()));
        std::printf("  the label of a customer's name: %s\n", first(label.get()).c_str());
        std::printf("  the default quantity of an order line: %s\n", first(defaults.get()).c_str());
        release(customer);
        release(line);
    });

    // The order is a top node, but the lines are only made here. Their init needs the order as
    // parent and the description of the reference between the two, which is fetched first.
    ObjectRef<orders::Order> order = topNode<orders::Order>(app);
    ObjectRef<orders::OrderLine> lines = orders::OrderLine::make(app);
    {
        const VariantValue className = VariantValue::text("Order");
        const ObjectRef<IDispatch> descriptor =
            objectOf(callApplication(session, "getDescriptor", {CallArgument::byValue(className.get())}).get());
        const VariantValue referenceName = VariantValue::text("lines");
        // Passed by reference for the descriptor to fill; only the returned reference description
        // is used afterwards.
        VariantValue referenced = VariantValue::text("");
        const VariantValue reference = callApplication(
            descriptor.get(), "getRefDescrRefClass",
            {CallArgument::byValue(referenceName.get()), CallArgument::byReference(referenced.get())});
        // Here the parent is the order, not the application, and the reference description makes
        // the lines follow it.
        initBusiness(lines.get(), order.get(), reference.get());
        VARIANT_BOOL done = VARIANT_FALSE;
        IDispatch* child = lines->base();
        TextArgument childName("lines");
        // The child is registered by its base, under the reference name "lines", the same name the
        // description was looked up with.
        must(order->base()->addChild(&child, childName.address(), &done));
        // Order 1 is attached last, once the lines hang below it, and stays the current order for
        // the steps that use `lines`.
        attach(*order->base(), orders::front::stored(session, "Order", {{"id", 1}}).get());
    }

    step("run-time property", [&] {
        BmBase& base = *lines->base();
        TextArgument total("total");
        TextArgument money("Money");
        // The property has to be added, with its type, before it can be set or read.
        must(base.addContainerProperty(total.address(), money.address()));
        ObjectRef<IDispatch> container;
        must(base.get_myBdDataContainer(container.out()));
        const VariantValue price = VariantValue::text("price");
        // The sum is worked out by the container and then stored as a plain value; nothing here
        // links the property to the prices, so later changes to the lines need a new sum.
        const VariantValue sum = callApplication(container.get(), "getSum", {CallArgument::byValue(price.get())});
        must(base.setContainerProperty(total.address(), sum.get()));
        VariantValue value;
        must(base.getContainerProperty(total.address(), value.out()));
        std::printf("  the run-time property \"total\" (Money) of order 1's lines, set to their prices' sum: %s\n",
                    textOf(value.get()).c_str());
    });

    step("reference property", [&] {
        ObjectRef<orders::OrderLine> line = topNode<orders::OrderLine>(app);
        // A line is identified by two attributes together, its order and its position; the
        // position alone would not single it out.
        attach(*line->base(), orders::front::stored(session, "OrderLine", {{"orderId", 1}, {"position", 1}}).get());
        TextArgument attribute("article");
        TextArgument property("itemName");
        // The text names the reference `item` and, after the second colon, the attribute `name` to
        // read from the object it leads to.
        const VariantValue reference = VariantValue::text("Ref:item:name");
        VariantValue value;
        must(line->base()->evalProperty(attribute.address(), property.address(), reference.get(), value.out()));
        std::printf("  line 1 of order 1 answers \"Ref:item:name\" with its article's name: %s\n",
                    textOf(value.get()).c_str());
        release(line);
    });

    step("data sheet", [&] {
        ObjectRef<orders::Article> article = topNode<orders::Article>(app);
        BmBase& base = *article->base();
        attach(base, orders::front::stored(session, "Article", {{"id", 1}}).get());
        // The writes to the data sheet, in chunks and from the file, lie between this call and the
        // popTransaction at the end of the step.
        must(base.pushTransaction());
        TextArgument attribute("datasheet");
        // The object server takes chunks once the total size is announced.
        ObjectRef<IDispatch> object;
        must(base.get_myBdDataObject(object.out()));
        const VariantValue sheetName = VariantValue::text("datasheet");
        // Must equal the sum of the chunks written below; change it together with the limits of
        // the loop.
        const VariantValue size = VariantValue::number(2500);
        callApplication(object.get(), "setBlobAttributeSize",
                        {CallArgument::byValue(sheetName.get()), CallArgument::byValue(size.get())});
        // Starts at 0, 1000 and 2000. At 2000 a full chunk would end at 3000, beyond 2500, so the
        // last one takes 2500 - 2000 = 500 bytes. The offset is passed on to bytes, which keeps
        // the pattern continuous.
        for (std::size_t at = 0; at < 2500; at += 1000)
            must(base.setBlobAttribute(attribute.address(), bytes(at + 1000 <= 2500 ? 1000 : 2500 - at, at).get()));
        // Closes the chunked write; the sheet is read back only after this.
        must(base.confirmBlobAttribute(attribute.address()));
        std::printf("  article 1's data sheet written through its base in chunks of 1000, 1000 and 500 bytes\n");
        std::printf("  read back in chunks of %s bytes\n", readChunks(base).c_str());
        const std::filesystem::path saved = folder / "datasheet.bin";
        TextArgument savedName(saved.string());
        must(base.getBlobAttributeToFile(attribute.address(), savedName.address()));
        std::printf("  saved to a file of %ju bytes\n", static_cast<std::uintmax_t>(std::filesystem::file_size(saved)));
        const std::filesystem::path loaded = folder / "larger.bin";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the base opens it by name.
        std::ofstream(loaded, std::ios::binary) << std::string(3000, 'x');
        TextArgument loadedName(loaded.string());
        // Replaces the 2500 bytes of the sheet. Unlike the chunked write, this code announces no
        // size and confirms nothing itself.
        must(base.setBlobAttributeFromFile(attribute.address(), loadedName.address()));
        std::printf("  loaded from a file of 3000 bytes, read back in chunks of %s bytes\n", readChunks(base).c_str());
        VARIANT_BOOL confirmed = VARIANT_FALSE;
        must(base.popTransaction(&confirmed));
        release(article);
    });

    step("actions", [&] {
        BmBase& base = *lines->base();
        // Read before "NewObject", so that the printed pair compares the state before the action
        // with the state after "Confirm".
        const std::int32_t before = lineCount(base);
        must(action(base, "NewObject"));
        const struct {
            const char* name;
            std::int32_t value;
        } values[] = {{"position", 3}, {"article", 2}, {"quantity", 1}};
        // Fills the new line between "NewObject" and "Confirm". The order is not among the values,
        // because the lines' base already follows order 1.
        for (const auto& v : values) {
            TextArgument name(v.name);
            must(base.setAttribute(name.address(), VariantValue::number(v.value).get(), VariantValue::missing().get()));
        }
        must(action(base, "Confirm"));
        std::printf("  \"NewObject\" on order 1's lines, then \"Confirm\": %d lines, then %d\n", before,
                    lineCount(base));
        TextArgument deleteAction("Delete");
        // The same value is given to subMethodStatus below, which takes back exactly what is added
        // here. It applies to "Delete" alone.
        must(base.addMethodStatus(deleteAction.address(), 0x80000));
        const HRESULT refused = action(base, "Delete");
        ObjectRef<ErrorStack> stack;
        must(app.get_theErrorStack(stack.out()));
        std::int16_t count = 0;
        must(stack->get_count(&count));
        ObjectRef<ErrorInfo> last;
        // The refusal is expected to be the newest entry, at count - 1; the stack must not be
        // empty here.
        must(stack->getError(static_cast<std::int16_t>(count - 1), last.out()));
        BSTR text = nullptr;
        // The caller owns the returned string: it is copied into UTF-8 and then freed.
        must(last->get_Text(&text));
        const std::string message = utf8FromBstr(text);
        SysFreeString(text);
        std::printf("  \"Delete\" with its access taken away: refused with %d, \"%s\"\n", errorNumberOf(refused),
                    message.c_str());
        must(base.subMethodStatus(deleteAction.address(), 0x80000));
        // Removes the line entered above, so the stored order ends with as many lines as it had
        // before. No "Confirm" follows, since this action confirms by itself.
        must(action(base, "Delete"));
        std::printf("  \"Delete\" allowed again: deleted and confirmed at once, %d lines\n", lineCount(base));
    });

    // Only the reference to the lines is dropped here. Their base is a child of the order's base,
    // on which release then runs the cleanup.
    lines.reset();
    release(order);
}
