// El tamaño que escribe tavoki-patch, con la misma tabla que prueba el de la página.
#include "cli/tamano_legible.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

namespace tavoki {
namespace {

TEST(TamanoLegible, writes_every_size_of_the_table_shared_with_the_page_as_the_page_does) {
    std::ifstream archivo(TAMANOS_LEGIBLES);
    ASSERT_TRUE(archivo) << TAMANOS_LEGIBLES;
    const auto tabla = nlohmann::json::parse(archivo);
    ASSERT_FALSE(tabla.empty());
    for (const auto& caso : tabla) {
        const auto bytes = caso.at("bytes").get<std::uint64_t>();
        EXPECT_EQ(tamano_legible(bytes), caso.at("texto").get<std::string>())
            << bytes << " bytes " << caso.value("nota", "");
    }
}

}  // namespace
}  // namespace tavoki
