// The field's side of the book and the shop: the factories its buttons call build each panel with
// the field as its delegate, and each close report unlocks the field's buttons.
#include <gtest/gtest.h>

#include "field/FieldScreens.h"
#include "field/field_fixture.h"
#include "panels/BookLayer.h"
#include "shop/ShopLayer.h"

namespace {

class FieldBookShopTest : public FieldTest {};

TEST_F(FieldBookShopTest, TheBookReportsToTheFieldAndUnlocksItsButtons) {
  MainLayer* layer = enterField();
  ASSERT_NE(layer, nullptr);
  auto* book = dynamic_cast<BookLayer*>(FieldScreens::createBookPanel(layer));
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->getDelegate(), static_cast<BookLayerDelegate*>(layer));
  layer->addChild(book);
  h.tick();
  h.touch("BookNode/Sprite_Bg/Button_Close");
  EXPECT_EQ(h.find("BookNode"), nullptr);
  EXPECT_TRUE(layer->getButtonsEnabled());
}

TEST_F(FieldBookShopTest, TheShopReportsToTheFieldAndUnlocksItsButtons) {
  MainLayer* layer = enterField();
  ASSERT_NE(layer, nullptr);
  auto* shop = dynamic_cast<ShopLayer*>(FieldScreens::createShopPanel(layer));
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->getDelegate(), static_cast<ShopLayerDelegate*>(layer));
  layer->addChild(shop);
  h.tick();
  h.touch("ShopNode/Sprite_Win/Button_Close");
  EXPECT_EQ(h.find("ShopNode"), nullptr);
  EXPECT_TRUE(layer->getButtonsEnabled());
}

}  // namespace
