/*
 * Checks how a link is picked from program arguments and then handed over. Until ConsumeInitial is
 * called, Deliver holds the link, and a later one replaces it; from then on links go straight to
 * the callback given to the constructor. An empty link delivered at that stage is dropped.
 */
#include "deep_links.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zyrk::services;

TEST(FirstDeepLink, TakesOnlyTheFirstArgumentWithTheExactScheme) {
  EXPECT_EQ(firstDeepLink({"--x", "drakvelzyrk://deck?a", "drakvelzyrk://deck?b"}), "drakvelzyrk://deck?a");
  EXPECT_EQ(firstDeepLink({"DRAKVELZYRK://deck?a", "Drakvelzyrk://deck"}), "");
  EXPECT_EQ(firstDeepLink({"x drakvelzyrk://deck", "drakvelzyrk:/deck"}), "");
  EXPECT_EQ(firstDeepLink({}), "");
}

TEST(DeepLinks, LinksBeforeBootstrapAreHeldAndTheLastOneWins) {
  QStringList emitted;
  DeepLinks links([&](const QString& link) { emitted << link; });
  links.Deliver("");
  links.Deliver("drakvelzyrk://deck?first");
  links.Deliver("drakvelzyrk://deck?second");
  EXPECT_TRUE(emitted.isEmpty());
  EXPECT_EQ(links.ConsumeInitial(), "drakvelzyrk://deck?second");
  // A reload asks again and gets no initial link.
  EXPECT_EQ(links.ConsumeInitial(), "");
  links.Deliver("drakvelzyrk://deck?later");
  links.Deliver("");
  EXPECT_EQ(emitted, QStringList{"drakvelzyrk://deck?later"});
}

TEST(DeepLinks, EveryLinkIsHandedOverExactlyOnceWhenDeliveryRacesTheBootstrap) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> emittedCount = 0;
    DeepLinks links([&](const QString&) { ++emittedCount; });
    std::atomic<bool> go = false;
    std::thread deliverer([&] {
      while (!go) {
      }
      links.Deliver("drakvelzyrk://deck?x");
    });
    go = true;
    const QString initial = links.ConsumeInitial();
    deliverer.join();
    // Whichever thread gets there first, the sum is 1: a held link comes back as initial (0 + 1),
    // a late one reaches the callback (1 + 0). Reading after join makes the count final.
    ASSERT_EQ(emittedCount + (initial.isEmpty() ? 0 : 1), 1) << "round " << round;
  }
}
