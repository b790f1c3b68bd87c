#include <windows.h>

#include <algorithm>
#include <string>

#include "plataforma/archivos.hpp"
#include "plataforma/error_sistema.hpp"
#include "plataforma/espacio_disco.hpp"
#include "plataforma/windows/descriptor_privado.hpp"
#include "plataforma/windows/estado_windows.hpp"
#include "plataforma/windows/ruta_larga.hpp"
#include "plataforma/windows/solo_lectura.hpp"
#include "plataforma/windows/ultimo_error.hpp"

namespace tavoki {

namespace {

// 0 si la carpeta queda hecha (también si ya estaba); si no, el código de Win32.
DWORD crear_una(const std::filesystem::path& carpeta) {
    std::wstring ruta = ruta_larga(carpeta);
    if (CreateDirectoryW(ruta.c_str(), nullptr)) return 0;
    DWORD codigo = GetLastError();
    if (codigo != ERROR_ALREADY_EXISTS) return codigo;
    // Otro hilo pudo crearla a la vez; un archivo en su sitio es un fallo, como en POSIX.
    DWORD atributos = GetFileAttributesW(ruta.c_str());
    bool carpeta_ya =
        atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY);
    return carpeta_ya ? 0 : codigo;
}

}  // namespace

std::expected<void, ErrorRenombrado> renombrar_reemplazando(const std::filesystem::path& origen,
                                                            const std::filesystem::path& destino) {
    std::wstring desde = ruta_larga(origen);
    std::wstring hasta = ruta_larga(destino);
    // MoveFileExW no reemplaza un archivo de sólo lectura (5), y cada arreglo fallaría igual;
    // lo que se coloca es la versión nueva ya verificada. Si no se puede, lo dice el reemplazo.
    quitar_solo_lectura(hasta);
    auto mover = [&]() -> DWORD {
        return MoveFileExW(desde.c_str(), hasta.c_str(), MOVEFILE_REPLACE_EXISTING)
                   ? ERROR_SUCCESS
                   : GetLastError();
    };
    // 5: sin acceso (el juego en marcha bloquea su ejecutable); 32: abierto por otro proceso.
    auto en_uso = [](DWORD codigo) {
        return codigo == ERROR_ACCESS_DENIED || codigo == ERROR_SHARING_VIOLATION;
    };
    // Un antivirus o un indexador abren un momento el archivo recién escrito: 5 y 32 se
    // reintentan con esperas crecientes (1,55 s en total) antes de darlo por en uso.
    DWORD codigo = mover();
    for (DWORD espera : {50, 100, 200, 400, 800}) {
        if (!en_uso(codigo)) break;
        Sleep(espera);
        codigo = mover();
    }
    if (codigo == ERROR_SUCCESS) return {};
    std::error_code error(static_cast<int>(codigo), std::system_category());
    return std::unexpected(
        ErrorRenombrado{en_uso(codigo), texto_error_so(error), es_disco_lleno(error)});
}

bool es_carpeta(const std::filesystem::path& ruta) {
    BY_HANDLE_FILE_INFORMATION datos{};
    return informacion_archivo(ruta, datos) == ERROR_SUCCESS &&
           (datos.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Carpeta a carpeta, cada una con ruta_larga: CreateDirectoryW no crea las de encima.
std::expected<void, std::string> crear_carpetas(const std::filesystem::path& carpeta) {
    DWORD codigo = crear_una(carpeta);
    auto padre = carpeta.parent_path();
    if (codigo == ERROR_PATH_NOT_FOUND && !padre.empty() && padre != carpeta) {
        if (auto hecho = crear_carpetas(padre); !hecho) return hecho;
        codigo = crear_una(carpeta);
    }
    if (codigo != 0) return std::unexpected(texto_codigo_windows(codigo));
    return {};
}

std::expected<void, std::string> borrar_archivo(const std::filesystem::path& ruta) {
    if (DeleteFileW(ruta_larga(ruta).c_str())) return {};
    DWORD codigo = GetLastError();
    // 3: falta también una carpeta de la ruta; tampoco entonces hay archivo.
    if (codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_PATH_NOT_FOUND) return {};
    return std::unexpected(texto_codigo_windows(codigo));
}

std::expected<void, std::string> crear_archivo_privado(const std::filesystem::path& ruta,
                                                       std::string_view contenido) {
    auto descriptor = descriptor_privado();
    if (!descriptor) return std::unexpected(descriptor.error());
    SECURITY_ATTRIBUTES atributos{sizeof atributos, descriptor->data(), FALSE};
    std::wstring larga = ruta_larga(ruta);
    // CREATE_NEW: nunca se escribe a través de un enlace ni sobre una clave que ya estaba.
    HANDLE archivo = CreateFileW(larga.c_str(), GENERIC_WRITE, 0, &atributos, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (archivo == INVALID_HANDLE_VALUE) return std::unexpected(texto_ultimo_error());
    DWORD codigo = 0;
    while (codigo == 0 && !contenido.empty()) {
        DWORD escrito = 0;
        DWORD pedido = static_cast<DWORD>(std::min<std::size_t>(contenido.size(), 1u << 30));
        if (WriteFile(archivo, contenido.data(), pedido, &escrito, nullptr))
            contenido.remove_prefix(escrito);
        else
            codigo = GetLastError();
    }
    if (codigo == 0 && !FlushFileBuffers(archivo)) codigo = GetLastError();
    if (!CloseHandle(archivo) && codigo == 0) codigo = GetLastError();
    if (codigo == 0) return {};
    DeleteFileW(larga.c_str());
    return std::unexpected(texto_codigo_windows(codigo));
}

bool legible_por_otros(const std::filesystem::path&) {
    return false;
}

}  // namespace tavoki
