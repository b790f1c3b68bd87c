// Un juego de prueba para el arranque: deja "arranque.txt" en su carpeta de trabajo, que tiene
// que ser la del cliente. Sin consola, como el juego de verdad.
#include <cstdio>

int main() {
    std::FILE* marca = std::fopen("arranque.txt", "w");
    if (!marca) return 1;
    std::fputs("ok\n", marca);
    return std::fclose(marca) == 0 ? 0 : 1;
}
