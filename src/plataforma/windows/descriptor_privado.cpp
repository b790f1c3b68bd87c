/*
 * Builds a self-relative security descriptor that grants access to the process user alone. The
 * user's SID is read from the process token, placed in a one-entry DACL, and attached to an
 * absolute descriptor, which is finally flattened into one block. That last step matters because
 * the absolute form only points at local buffers.
 */
#include "plataforma/windows/descriptor_privado.hpp"

#include <windows.h>

#include "plataforma/windows/ultimo_error.hpp"

namespace tavoki {

namespace {

// TOKEN_USER con el SID del usuario del proceso detrás, en el mismo bloque.
std::expected<std::vector<unsigned char>, std::string> usuario_del_proceso() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::unexpected(texto_ultimo_error());
    DWORD largo = 0;
    // Called without a buffer just to learn the size; largo stays 0 if even that fails, and the
    // next call is then skipped.
    GetTokenInformation(token, TokenUser, nullptr, 0, &largo);
    std::vector<unsigned char> usuario(largo);
    bool hecho = largo > 0 && GetTokenInformation(token, TokenUser, usuario.data(), largo, &largo);
    // Saved before CloseHandle, which could replace the thread's last error.
    DWORD codigo = GetLastError();
    CloseHandle(token);
    if (!hecho) return std::unexpected(texto_codigo_windows(codigo));
    return usuario;
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> descriptor_privado() {
    auto usuario = usuario_del_proceso();
    if (!usuario) return std::unexpected(usuario.error());
    // sid points inside usuario's buffer, so usuario must stay alive and unchanged until the
    // descriptor has been flattened.
    PSID sid = reinterpret_cast<TOKEN_USER*>(usuario->data())->User.Sid;
    // ACCESS_ALLOWED_ACE already ends in a DWORD that overlaps the start of the SID, so it is
    // subtracted: a 28-byte SID needs 8 + 12 - 4 + 28 = 44 bytes.
    DWORD largo_acl = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    std::vector<unsigned char> acl(largo_acl);
    auto* dacl = reinterpret_cast<ACL*>(acl.data());
    SECURITY_DESCRIPTOR absoluto;
    // Protegida: sin ella, el archivo heredaría además las entradas de su carpeta.
    if (!InitializeAcl(dacl, largo_acl, ACL_REVISION) ||
        !AddAccessAllowedAce(dacl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&absoluto, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&absoluto, TRUE, dacl, FALSE) ||
        !SetSecurityDescriptorControl(&absoluto, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return std::unexpected(texto_ultimo_error());
    DWORD largo = 0;
    MakeSelfRelativeSD(&absoluto, nullptr, &largo);
    std::vector<unsigned char> descriptor(largo);
    if (largo == 0 || !MakeSelfRelativeSD(&absoluto, descriptor.data(), &largo))
        return std::unexpected(texto_ultimo_error());
    return descriptor;
}

}  // namespace tavoki
