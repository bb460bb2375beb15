<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="fr">
<context>
    <name>quillmar</name>
    <message>
        <source>Tableau de bord</source>
        <translation>لوحة القيادة</translation>
    </message>
    <message>
        <source>Connexion</source>
        <translation>تسجيل الدخول</translation>
    </message>
</context>
</TS>
