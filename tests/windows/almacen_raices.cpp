// ¿Está en el almacén de raíces del sistema ("ROOT") el certificado de esta huella SHA-1?
//   almacen_raices HUELLA_HEX   (0 si está, 1 si no)
// La prueba de tavoki-patch.exe lo usa para saber que la raíz ajena quedó instalada.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    std::wstring hex = argv[1];
    std::vector<BYTE> huella;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        huella.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    HCERTSTORE almacen = CertOpenSystemStoreW(0, L"ROOT");
    if (almacen == nullptr) return 1;
    CRYPT_HASH_BLOB buscada{static_cast<DWORD>(huella.size()), huella.data()};
    PCCERT_CONTEXT hallado = CertFindCertificateInStore(almacen, X509_ASN_ENCODING, 0,
                                                        CERT_FIND_SHA1_HASH, &buscada, nullptr);
    std::printf("%s\n", hallado ? "in the ROOT store" : "not in the ROOT store");
    if (hallado) CertFreeCertificateContext(hallado);
    CertCloseStore(almacen, 0);
    return hallado ? 0 : 1;
}
