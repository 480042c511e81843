#pragma once
// Checks and helpers shared by the model tests.
#include "scene/Material.h"
#include "scene/SceneNode.h"

#include <QList>

#include <memory>

#include <gtest/gtest.h>

namespace tallix::test {

// A fresh material with the default settings.
inline std::shared_ptr<Material> plainMaterial() {
    return std::make_shared<Material>();
}

// Two builds of one model: separate trees with the same names, transforms and vertices, node by node.
inline void expectSameTree(const SceneNode& a, const SceneNode& b) {
    QList<const SceneNode*> first;
    QList<const SceneNode*> second;
    a.walk([&](const SceneNode& node) { first.append(&node); });
    b.walk([&](const SceneNode& node) { second.append(&node); });
    ASSERT_EQ(first.size(), second.size());
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_NE(first[i], second[i]);
        EXPECT_EQ(first[i]->name, second[i]->name);
        EXPECT_EQ(first[i]->transform(), second[i]->transform());
        ASSERT_EQ(bool(first[i]->geometry), bool(second[i]->geometry));
        if (first[i]->geometry)
            EXPECT_EQ(first[i]->geometry->positions, second[i]->geometry->positions);
    }
}

} // namespace tallix::test
