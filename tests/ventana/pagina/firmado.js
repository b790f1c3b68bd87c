window.firmado = (window.firmado || 0) + 1;
