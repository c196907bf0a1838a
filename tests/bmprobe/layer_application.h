// The browser on the business layer's own application object, on SQLite
// and PostgreSQL with the example's tables, dictionary and classes, whose
// class factory sits under its cluster: a customer base at the top of the
// tree, its orders container below it, the lines of the current order below
// that and the current line's article, each a business object of the
// example holding a base of the layer. The browser is started as
// startDebugger starts it: the application holds a Connect of the static
// library as its debugTool, whose theApp is the application.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bizlayer/orders_layer.h"
#include "browser_support.h"

namespace qyx::test {

class LayerApplication : public OrdersObjectsLayer {
protected:
    void SetUp() override
    {
        OrdersObjectsLayer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ObjectRef<Collection> clusters;
        ASSERT_EQ(app->get_theClusters(clusters.out()), S_OK);
        const auto factory = ObjectRef<orders::ClassFactory>::adopt(new orders::ClassFactory(*app));
        ASSERT_EQ(clusters->Add(VariantValue::object(factory.get()).get(), VariantValue::text(orders::ordersCluster).get()),
                  S_OK);
    }
    void TearDown() override
    {
        if (app) app->putref_debugTool(nullptr);
        connect.reset();
        settle();
        runBrowserEnd();
        settle();
        releaseNodes();
        OrdersObjectsLayer::TearDown();
    }

    // The browser as startDebugger starts it.
    void startBrowser()
    {
        connect = Ref<ConnectClass>::adopt(new ConnectClass());
        announced = quietStderr([&] {
            ASSERT_EQ(app->putref_debugTool(connect.get()), S_OK);
            ASSERT_EQ(connect->putref_theApp(static_cast<BmApp*>(app.get())), S_OK);
        });
        ASSERT_NE(BrowserState::instance().window, nullptr);
    }
    VxDbgWindow& window() { return *BrowserState::instance().window; }
    template <class C>
    C& control(const std::string& name, int index = -1)
    {
        return window().get<C>(name, index);
    }

    // The tree as an application defines it: nodes by name in a node
    // server of a base outside the tree, built by getNode. The customers'
    // base holds Mayer (id 1), the orders follow him, the lines the current
    // order and the item the current line.
    void buildTree()
    {
        definer = orders::Customer::make(*app);
        Bstr server("orders");
        ASSERT_EQ(definer->base()->initNodeServer(server.address()), S_OK);
        const struct {
            const char *node, *parent, *className, *reference;
        } definitions[] = {{"customers", "", "Customer", nullptr},
                           {"orders", "customers", nullptr, "orders"},
                           {"lines", "orders", nullptr, "lines"},
                           {"item", "lines", nullptr, "item"}};
        for (const auto& d : definitions) {
            Bstr node(d.node);
            Bstr parent(d.parent);
            if (d.className != nullptr) {
                Bstr className(d.className);
                ASSERT_EQ(definer->base()->defineNodeByName(node.address(), parent.address(), className.address(),
                                                            VariantValue::missing().get()),
                          S_OK);
            } else {
                Bstr reference(d.reference);
                ASSERT_EQ(definer->base()->defineNodeByRef(node.address(), parent.address(), reference.address(),
                                                           VariantValue::missing().get(), VariantValue::missing().get()),
                          S_OK);
            }
        }
        for (const char* node : {"item", "customers", "orders", "lines"}) bases[node] = baseOfNode(node);
        ASSERT_EQ(attach(*bases["customers"], stored("Customer", {{"id", 1}}).get()), S_OK);
    }
    // The base of the node's business object.
    ObjectRef<BmBase> baseOfNode(const std::string& name)
    {
        Bstr node(name);
        ObjectRef<IDispatch> business;
        EXPECT_EQ(definer->base()->getNode(node.address(), business.out()), S_OK) << name;
        VariantValue base;
        EXPECT_EQ(lateBound(business.get(), "myBmBase", DISPATCH_PROPERTYGET, {}, base.out()), S_OK);
        return queryObject<BmBase>(base.get().pdispVal);
    }
    static std::string objectIdOf(BmBase& base)
    {
        return readText([&](BSTR* t) { return base.get_objectId(t); });
    }
    // The bases hold their definitions' holders, the node servers the
    // definitions: both let go.
    void releaseNodes()
    {
        if (definer) bases[""] = ObjectRef<BmBase>::share(definer->base());
        for (auto& [name, base] : bases) {
            ObjectRef<IDispatch> holder;
            if (!base || FAILED(base->theBaseReference(holder.out()))) continue;
            if (const ObjectRef<BmBaseReference> reference = queryObject<BmBaseReference>(holder.get()))
                reference->putref_aBmBase(nullptr);
        }
        bases.clear();
        if (definer) definer->base()->put_myNodeServers(VariantValue().get());
        definer.reset();
    }

    ObjectRef<orders::Customer> definer;
    std::map<std::string, ObjectRef<BmBase>> bases;
    Ref<ConnectClass> connect;
    // What the browser wrote to standard error: its address.
    std::string announced;
};

}  // namespace qyx::test
