#!/usr/bin/env python3
"""Writes the Windows ping fixtures of other display languages, each in the OEM code page
that ping.exe uses when its output goes to a pipe on a system in that language.

Run from this folder after changing a text: python3 localized.py
"""

IP = "192.0.2.10"

# Per language: code page, then the lines ping prints. {t} a round-trip time in ms; {s} {r}
# {l} {p} sent, received, lost and loss percent; {mn} {mx} {av} minimum, maximum, average.
LANGUAGES = {
    "ja": ("cp932", {
        "header": "{ip} に ping を送信しています 32 バイトのデータ:",
        "reply": "{ip} からの応答: バイト数 =32 時間 ={t}ms TTL=57",
        "timeout": "要求がタイムアウトしました。",
        "unreachable": "{ip} からの応答: 宛先ホストに到達できません。",
        "stats": "{ip} の ping 統計:",
        "counts": "    パケット数: 送信 = {s}、受信 = {r}、損失 = {l} ({p}% の損失)、",
        "approx": "ラウンド トリップの概算時間 (ミリ秒):",
        "times": "    最小 = {mn}ms、最大 = {mx}ms、平均 = {av}ms",
    }),
    "zh": ("cp936", {
        "header": "正在 Ping {ip} 具有 32 字节的数据:",
        "reply": "来自 {ip} 的回复: 字节=32 时间={t}ms TTL=57",
        "timeout": "请求超时。",
        "unreachable": "来自 {ip} 的回复: 无法访问目标主机。",
        "stats": "{ip} 的 Ping 统计信息:",
        "counts": "    数据包: 已发送 = {s}，已接收 = {r}，丢失 = {l} ({p}% 丢失)，",
        "approx": "往返行程的估计时间(以毫秒为单位):",
        "times": "    最短 = {mn}ms，最长 = {mx}ms，平均 = {av}ms",
    }),
    "ko": ("cp949", {
        "header": "Ping {ip} 32바이트 데이터 사용:",
        "reply": "{ip}의 응답: 바이트=32 시간={t}ms TTL=57",
        "timeout": "요청 시간이 만료되었습니다.",
        "unreachable": "{ip}의 응답: 대상 호스트에 연결할 수 없습니다.",
        "stats": "{ip}에 대한 Ping 통계:",
        "counts": "    패킷: 보냄 = {s}, 받음 = {r}, 손실 = {l} ({p}% 손실),",
        "approx": "왕복 시간(밀리초):",
        "times": "    최소 = {mn}ms, 최대 = {mx}ms, 평균 = {av}ms",
    }),
    "tr": ("cp857", {
        "header": "{ip} ile 32 bayt veri kullanılarak Ping yapılıyor:",
        "reply": "{ip} yanıtı: bayt=32 süre={t}ms TTL=57",
        "timeout": "İstek zaman aşımına uğradı.",
        "unreachable": "{ip} yanıtı: Hedef ana bilgisayara ulaşılamıyor.",
        "stats": "{ip} için Ping istatistikleri:",
        "counts": "    Paketler: Giden = {s}, Gelen = {r}, Kaybolan = {l} (%{p} kayıp),",
        "approx": "Milisaniye türünden yaklaşık gidiş-geliş süreleri:",
        "times": "    En Az = {mn}ms, En Çok = {mx}ms, Ortalama = {av}ms",
    }),
    "hu": ("cp852", {
        "header": "{ip} pingelése 32 bájtnyi adattal:",
        "reply": "Válasz {ip}: bájt=32 idő={t}ms TTL=57",
        "timeout": "Kérés időtúllépés miatt megszakítva.",
        "unreachable": "Válasz {ip}: A célállomás nem érhető el.",
        "stats": "{ip} ping-statisztikája:",
        "counts": "    Csomagok: küldött = {s}, fogadott = {r}, elveszett = {l}\r\n"
                  "    ({p}% veszteség),",
        "approx": "Oda-vissza út ideje közelítőleg, milliszekundumban:",
        "times": "    Minimum = {mn}ms, Maximum = {mx}ms, Átlag = {av}ms",
    }),
    "fi": ("cp850", {
        "header": "Lähetetään ping-komento kohteeseen {ip}, jossa on 32 tavua tietoja:",
        "reply": "Vastaus kohteesta {ip}: tavua=32 aika={t}ms TTL=57",
        "timeout": "Pyyntö aikakatkaistiin.",
        "unreachable": "Vastaus kohteesta {ip}: Kohdeisäntä ei ole käytettävissä.",
        "stats": "Ping-tilastot kohteelle {ip}:",
        "counts": "    Paketit: Lähetetty = {s}, Vastaanotettu = {r}, Kadonnut = {l} ({p} % menetys),",
        "approx": "Arvioidut kiertoajat millisekunteina:",
        "times": "    Minimi = {mn}ms, Maksimi = {mx}ms, Keskiarvo = {av}ms",
    }),
    "fr": ("cp850", {
        "header": "Envoi d'une requête 'Ping'  {ip} avec 32 octets de données :",
        "reply": "Réponse de {ip} : octets=32 temps={t} ms TTL=57",
        "timeout": "Délai d'attente de la demande dépassé.",
        "unreachable": "Réponse de {ip} : Impossible de joindre l'hôte de destination.",
        "stats": "Statistiques Ping pour {ip}:",
        "counts": "    Paquets : envoyés = {s}, reçus = {r}, perdus = {l} (perte {p}%),",
        "approx": "Durée approximative des boucles en millisecondes :",
        "times": "    Minimum = {mn}ms, Maximum = {mx}ms, Moyenne = {av}ms",
    }),
    "es": ("cp850", {
        "header": "Haciendo ping a {ip} con 32 bytes de datos:",
        "reply": "Respuesta desde {ip}: bytes=32 tiempo={t}ms TTL=57",
        "timeout": "Tiempo de espera agotado para esta solicitud.",
        "unreachable": "Respuesta desde {ip}: Host de destino inaccesible.",
        "stats": "Estadísticas de ping para {ip}:",
        "counts": "    Paquetes: enviados = {s}, recibidos = {r}, perdidos = {l}\r\n"
                  "    ({p}% perdidos),",
        "approx": "Tiempos aproximados de ida y vuelta en milisegundos:",
        "times": "    Mínimo = {mn}ms, Máximo = {mx}ms, Media = {av}ms",
    }),
    "pt": ("cp850", {
        "header": "Disparando {ip} com 32 bytes de dados:",
        "reply": "Resposta de {ip}: bytes=32 tempo={t}ms TTL=57",
        "timeout": "Esgotado o tempo limite do pedido.",
        "unreachable": "Resposta de {ip}: Host de destino inacessível.",
        "stats": "Estatísticas do Ping para {ip}:",
        "counts": "    Pacotes: Enviados = {s}, Recebidos = {r}, Perdidos = {l} ({p}% de\r\n"
                  "             perda),",
        "approx": "Aproximar um número redondo de vezes em milissegundos:",
        "times": "    Mínimo = {mn}ms, Máximo = {mx}ms, Média = {av}ms",
    }),
    "pl": ("cp852", {
        "header": "Badanie {ip} z 32 bajtami danych:",
        "reply": "Odpowiedź z {ip}: bajtów=32 czas={t}ms TTL=57",
        "timeout": "Upłynął limit czasu żądania.",
        "unreachable": "Odpowiedź z {ip}: Host docelowy jest nieosiągalny.",
        "stats": "Statystyka badania ping dla {ip}:",
        "counts": "    Pakiety: Wysłane = {s}, Odebrane = {r}, Utracone = {l}\r\n"
                  "             ({p}% straty),",
        "approx": "Szacunkowy czas błądzenia pakietów w millisekundach:",
        "times": "    Minimum = {mn} ms, Maksimum = {mx} ms, Czas średni = {av} ms",
    }),
    "cs": ("cp852", {
        "header": "Příkaz PING na {ip} s 32 bajty dat:",
        "reply": "Odpověď od {ip}: bajty=32 čas={t}ms TTL=57",
        "timeout": "Vypršel časový limit žádosti.",
        "unreachable": "Odpověď od {ip}: Cílový hostitel není dostupný.",
        "stats": "Statistika ping pro {ip}:",
        "counts": "    Pakety: Odeslané = {s}, Přijaté = {r}, Ztracené = {l} (ztráta {p}%),",
        "approx": "Přibližná doba do přijetí odezvy v milisekundách:",
        "times": "    Minimum = {mn}ms, Maximum = {mx}ms, Průměr = {av}ms",
    }),
    "ar": ("cp720", {
        "header": "إجراء Ping لـ {ip} باستخدام 32 بايت من البيانات:",
        "reply": "الرد من {ip}: البايتات=32 الوقت={t}ms TTL=57",
        "timeout": "انتهت مهلة الطلب.",
        "unreachable": "الرد من {ip}: لا يمكن الوصول إلى المضيف الوجهة.",
        "stats": "إحصائيات Ping لـ {ip}:",
        "counts": "    الحزم: المرسلة = {s}، المستلمة = {r}، المفقودة = {l} ({p}% فقدان)،",
        "approx": "الأوقات التقريبية للرحلة ذهاباً وإياباً بالمللي ثانية:",
        "times": "    الحد الأدنى = {mn}ms، الحد الأقصى = {mx}ms، المتوسط = {av}ms",
    }),
}

# What each run answered: a round-trip time in ms, "timeout" or "unreachable".
RUNS = {
    "partial-loss": [12, "timeout", 40, 11],
    "all-replies": [10, 30, 17, 19],
    # Windows counts "destination unreachable" answers as received and prints no times.
    "unreachable": ["unreachable"] * 4,
}
CASES = {
    "ja": ["partial-loss", "unreachable"], "zh": ["partial-loss", "all-replies"],
    "ko": ["partial-loss", "all-replies"], "tr": ["partial-loss", "unreachable"],
    "hu": ["partial-loss"], "fi": ["partial-loss", "all-replies"],
    "fr": ["partial-loss", "unreachable"], "es": ["partial-loss"], "pt": ["partial-loss"],
    "pl": ["partial-loss"], "cs": ["partial-loss"], "ar": ["partial-loss", "unreachable"],
}


def output(texts, answers):
    lines = ["", texts["header"].format(ip=IP)]
    times = [a for a in answers if isinstance(a, int)]
    for a in answers:
        if a == "timeout":
            lines.append(texts["timeout"])
        elif a == "unreachable":
            lines.append(texts["unreachable"].format(ip=IP))
        else:
            lines.append(texts["reply"].format(ip=IP, t=a))
    sent = len(answers)
    received = sum(1 for a in answers if a != "timeout")
    lost = sent - received
    lines += ["", texts["stats"].format(ip=IP),
              texts["counts"].format(s=sent, r=received, l=lost, p=lost * 100 // sent)]
    if times:
        lines += [texts["approx"], texts["times"].format(
            mn=min(times), mx=max(times), av=sum(times) // len(times))]
    return "\r\n".join(lines) + "\r\n"


def oem(text, codepage):
    """The text as Windows turns it into the OEM code page: with its best fit where there is
    one (CP720 has no Arabic comma) and "?" for a character without any."""
    return text.replace("\u060c", ",").encode(codepage, errors="replace")


def main():
    for lang, (codepage, texts) in LANGUAGES.items():
        for case in CASES[lang]:
            data = oem(output(texts, RUNS[case]), codepage)
            with open(f"windows-{lang}-{case}.{codepage}.txt", "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
