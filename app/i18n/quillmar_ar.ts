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
        <source>Réservations</source>
        <translation>الحجوزات</translation>
    </message>
    <message>
        <source>Contrats</source>
        <translation>العقود</translation>
    </message>
    <message>
        <source>Voitures</source>
        <translation>السيارات</translation>
    </message>
    <message>
        <source>Clients</source>
        <translation>الزبناء</translation>
    </message>
    <message>
        <source>Caisse</source>
        <translation>الصندوق</translation>
    </message>
    <message>
        <source>Dépenses</source>
        <translation>المصاريف</translation>
    </message>
    <message>
        <source>Factures</source>
        <translation>الفواتير</translation>
    </message>
    <message>
        <source>Synchronisation</source>
        <translation>المزامنة</translation>
    </message>
    <message>
        <source>Mon agence</source>
        <translation>وكالتي</translation>
    </message>
    <message>
        <source>Administrateur</source>
        <translation>المسؤول</translation>
    </message>
    <message>
        <source>Se déconnecter</source>
        <translation>تسجيل الخروج</translation>
    </message>
    <message>
        <source>Se déconnecter ?</source>
        <translation>تسجيل الخروج؟</translation>
    </message>
    <message>
        <source>Annuler</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Fermer</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Enregistrer</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Actualiser</source>
        <translation>تحديث</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>الإجراءات</translation>
    </message>
    <message>
        <source>Modifier</source>
        <translation>تعديل</translation>
    </message>
    <message>
        <source>Supprimer</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>Réessayer</source>
        <translation>إعادة المحاولة</translation>
    </message>
    <message>
        <source>Plus tard</source>
        <translation>لاحقًا</translation>
    </message>
    <message>
        <source>Obligatoire</source>
        <translation>إجباري</translation>
    </message>
    <message>
        <source>Rechercher…</source>
        <translation>بحث…</translation>
    </message>
    <message>
        <source>Aucun résultat</source>
        <translation>لا توجد نتائج</translation>
    </message>
    <message>
        <source>Essayez un autre mot.</source>
        <translation>جرّب كلمة أخرى.</translation>
    </message>
    <message>
        <source>En ligne</source>
        <translation>متصل</translation>
    </message>
    <message>
        <source>Hors ligne</source>
        <translation>غير متصل</translation>
    </message>
    <message>
        <source>À jour</source>
        <translation>محدَّث</translation>
    </message>
    <message>
        <source>En attente</source>
        <translation>في الانتظار</translation>
    </message>
    <message>
        <source>Synchronisation…</source>
        <translation>جارٍ المزامنة…</translation>
    </message>
    <message>
        <source>Exporter</source>
        <translation>تصدير</translation>
    </message>
    <message>
        <source>Confirmer</source>
        <translation>تأكيد</translation>
    </message>
    <message>
        <source>Choisir</source>
        <translation>اختيار</translation>
    </message>
    <message>
        <source>Oui</source>
        <translation>نعم</translation>
    </message>
    <message>
        <source>Non</source>
        <translation>لا</translation>
    </message>
    <message>
        <source>Hors ligne : vous voyez la dernière copie de vos données. Tout se met à jour au retour de la connexion.</source>
        <translation>غير متصل: أنت ترى آخر نسخة من بياناتك. يتم تحديث كل شيء عند عودة الاتصال.</translation>
    </message>
    <message>
        <source>Les données de l'agence enregistrées sur cet ordinateur seront effacées. Vous pourrez vous reconnecter avec Internet.</source>
        <translation>سيتم مسح بيانات الوكالة المحفوظة على هذا الحاسوب. يمكنك تسجيل الدخول من جديد عبر الإنترنت.</translation>
    </message>
    <message>
        <source>Connexion</source>
        <translation>تسجيل الدخول</translation>
    </message>
    <message>
        <source>Se connecter</source>
        <translation>تسجيل الدخول</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>البريد الإلكتروني</translation>
    </message>
    <message>
        <source>Mot de passe</source>
        <translation>كلمة المرور</translation>
    </message>
    <message>
        <source>Saisissez votre email et votre mot de passe.</source>
        <translation>أدخل بريدك الإلكتروني وكلمة المرور.</translation>
    </message>
    <message>
        <source>Connexion à Internet requise pour la première connexion sur cet ordinateur.</source>
        <translation>يلزم الاتصال بالإنترنت لأول تسجيل دخول على هذا الحاسوب.</translation>
    </message>
    <message>
        <source>Votre agence,
même sans Internet.</source>
        <translation>وكالتك،
حتى بدون إنترنت.</translation>
    </message>
    <message>
        <source>Réservations, contrats, voitures et clients sur votre ordinateur. Tout reste consultable hors ligne et se met à jour dès que la connexion revient.</source>
        <translation>الحجوزات والعقود والسيارات والزبناء على حاسوبك. كل شيء يبقى متاحًا للاطلاع دون اتصال ويتم تحديثه فور عودة الاتصال.</translation>
    </message>
    <message>
        <source>Fonctionne en ligne et hors ligne</source>
        <translation>يعمل متصلًا وغير متصل</translation>
    </message>
    <message>
        <source>Données chiffrées sur ce PC</source>
        <translation>بيانات مشفرة على هذا الحاسوب</translation>
    </message>
    <message>
        <source>Départs aujourd'hui</source>
        <translation>انطلاقات اليوم</translation>
    </message>
    <message>
        <source>Retours aujourd'hui</source>
        <translation>عمليات الإرجاع اليوم</translation>
    </message>
    <message>
        <source>Réservations en attente</source>
        <translation>حجوزات في الانتظار</translation>
    </message>
    <message>
        <source>Solde de la caisse</source>
        <translation>رصيد الصندوق</translation>
    </message>
    <message>
        <source>Voitures disponibles</source>
        <translation>السيارات المتاحة</translation>
    </message>
    <message>
        <source>Voitures louées</source>
        <translation>السيارات المكتراة</translation>
    </message>
    <message>
        <source>En maintenance</source>
        <translation>في الصيانة</translation>
    </message>
    <message>
        <source>Chiffre du mois</source>
        <translation>رقم معاملات الشهر</translation>
    </message>
    <message>
        <source>Documents à renouveler</source>
        <translation>وثائق يجب تجديدها</translation>
    </message>
    <message>
        <source>Tous les documents des voitures sont à jour.</source>
        <translation>جميع وثائق السيارات محدَّثة.</translation>
    </message>
    <message>
        <source>Données hors ligne</source>
        <translation>بيانات دون اتصال</translation>
    </message>
    <message>
        <source>Pas encore de copie hors ligne</source>
        <translation>لا توجد بعد نسخة دون اتصال</translation>
    </message>
    <message>
        <source>Connectez-vous à Internet une première fois pour enregistrer vos données.</source>
        <translation>اتصل بالإنترنت مرة أولى لحفظ بياناتك.</translation>
    </message>
    <message>
        <source>Connectez-vous à Internet une première fois pour enregistrer ces données.</source>
        <translation>اتصل بالإنترنت مرة أولى لحفظ هذه البيانات.</translation>
    </message>
    <message>
        <source>Chargement impossible</source>
        <translation>تعذّر التحميل</translation>
    </message>
    <message>
        <source>Voiture</source>
        <translation>السيارة</translation>
    </message>
    <message>
        <source>Marque</source>
        <translation>العلامة</translation>
    </message>
    <message>
        <source>Modèle</source>
        <translation>الطراز</translation>
    </message>
    <message>
        <source>Immatriculation</source>
        <translation>رقم التسجيل</translation>
    </message>
    <message>
        <source>Prix / jour</source>
        <translation>الثمن / اليوم</translation>
    </message>
    <message>
        <source>Prix/jour</source>
        <translation>الثمن/اليوم</translation>
    </message>
    <message>
        <source>Assurance</source>
        <translation>التأمين</translation>
    </message>
    <message>
        <source>État</source>
        <translation>الحالة</translation>
    </message>
    <message>
        <source>Statut</source>
        <translation>الوضعية</translation>
    </message>
    <message>
        <source>Client</source>
        <translation>الزبون</translation>
    </message>
    <message>
        <source>Locataire</source>
        <translation>المكتري</translation>
    </message>
    <message>
        <source>Téléphone</source>
        <translation>الهاتف</translation>
    </message>
    <message>
        <source>CIN / Passeport</source>
        <translation>البطاقة الوطنية / جواز السفر</translation>
    </message>
    <message>
        <source>Permis</source>
        <translation>رخصة السياقة</translation>
    </message>
    <message>
        <source>N° contrat</source>
        <translation>رقم العقد</translation>
    </message>
    <message>
        <source>Observation</source>
        <translation>ملاحظة</translation>
    </message>
    <message>
        <source>Durée</source>
        <translation>المدة</translation>
    </message>
    <message>
        <source>Départ</source>
        <translation>الانطلاق</translation>
    </message>
    <message>
        <source>Retour</source>
        <translation>الإرجاع</translation>
    </message>
    <message>
        <source>Avance</source>
        <translation>التسبيق</translation>
    </message>
    <message>
        <source>Reste</source>
        <translation>الباقي</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>المجموع</translation>
    </message>
    <message>
        <source>Heure</source>
        <translation>الساعة</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>التاريخ</translation>
    </message>
    <message>
        <source>Du</source>
        <translation>من</translation>
    </message>
    <message>
        <source>Au</source>
        <translation>إلى</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>طريقة الأداء</translation>
    </message>
    <message>
        <source>Montant</source>
        <translation>المبلغ</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>الوصف</translation>
    </message>
    <message>
        <source>Catégorie</source>
        <translation>الفئة</translation>
    </message>
    <message>
        <source>Numéro</source>
        <translation>الرقم</translation>
    </message>
    <message>
        <source>Total TTC</source>
        <translation>المجموع شامل الرسوم</translation>
    </message>
    <message>
        <source>Facture</source>
        <translation>الفاتورة</translation>
    </message>
    <message>
        <source>Payé</source>
        <translation>المدفوع</translation>
    </message>
    <message>
        <source>Entrées</source>
        <translation>المداخيل</translation>
    </message>
    <message>
        <source>Sorties</source>
        <translation>المصروفات</translation>
    </message>
    <message>
        <source>Solde</source>
        <translation>الرصيد</translation>
    </message>
    <message>
        <source>Total de la période</source>
        <translation>مجموع الفترة</translation>
    </message>
    <message>
        <source>Encaissé (avances)</source>
        <translation>المحصَّل (التسبيقات)</translation>
    </message>
    <message>
        <source>Reste à encaisser</source>
        <translation>الباقي للتحصيل</translation>
    </message>
    <message>
        <source>Année</source>
        <translation>السنة</translation>
    </message>
    <message>
        <source>Mois</source>
        <translation>الشهر</translation>
    </message>
    <message>
        <source>Toutes</source>
        <translation>الكل</translation>
    </message>
    <message>
        <source>Tous</source>
        <translation>الكل</translation>
    </message>
    <message>
        <source>Janvier</source>
        <translation>يناير</translation>
    </message>
    <message>
        <source>Juillet</source>
        <translation>يوليوز</translation>
    </message>
    <message>
        <source>Février</source>
        <translation>فبراير</translation>
    </message>
    <message>
        <source>Mars</source>
        <translation>مارس</translation>
    </message>
    <message>
        <source>Avril</source>
        <translation>أبريل</translation>
    </message>
    <message>
        <source>Mai</source>
        <translation>ماي</translation>
    </message>
    <message>
        <source>Juin</source>
        <translation>يونيو</translation>
    </message>
    <message>
        <source>Août</source>
        <translation>غشت</translation>
    </message>
    <message>
        <source>Septembre</source>
        <translation>شتنبر</translation>
    </message>
    <message>
        <source>Octobre</source>
        <translation>أكتوبر</translation>
    </message>
    <message>
        <source>Novembre</source>
        <translation>نونبر</translation>
    </message>
    <message>
        <source>Décembre</source>
        <translation>دجنبر</translation>
    </message>
    <message>
        <source>Ce PDF n'a pas encore été téléchargé. Ouvrez-le une première fois avec Internet : il restera ensuite disponible hors ligne.</source>
        <translation>لم يُحمَّل ملف PDF هذا بعد. افتحه مرة أولى مع الإنترنت: سيبقى بعدها متاحًا بدون اتصال.</translation>
    </message>
    <message>
        <source>Le serveur a renvoyé un PDF invalide.</source>
        <translation>أرسل الخادم ملف PDF غير صالح.</translation>
    </message>
    <message>
        <source>Dossier Documents introuvable.</source>
        <translation>تعذّر العثور على مجلد المستندات.</translation>
    </message>
    <message>
        <source>Le fichier n'a pas pu être ouvert.</source>
        <translation>تعذّر فتح الملف.</translation>
    </message>
    <message>
        <source>Disponible</source>
        <translation>متاحة</translation>
    </message>
    <message>
        <source>Louée</source>
        <translation>مكتراة</translation>
    </message>
    <message>
        <source>Maintenance</source>
        <translation>صيانة</translation>
    </message>
    <message>
        <source>Confirmée</source>
        <translation>مؤكدة</translation>
    </message>
    <message>
        <source>En cours</source>
        <translation>جارية</translation>
    </message>
    <message>
        <source>Annulée</source>
        <translation>ملغاة</translation>
    </message>
    <message>
        <source>Terminée</source>
        <translation>منتهية</translation>
    </message>
    <message>
        <source>En retard</source>
        <translation>متأخرة</translation>
    </message>
    <message>
        <source>Liste noire</source>
        <translation>اللائحة السوداء</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>سليم</translation>
    </message>
    <message>
        <source>Payée</source>
        <translation>مدفوعة</translation>
    </message>
    <message>
        <source>Non payée</source>
        <translation>غير مدفوعة</translation>
    </message>
    <message>
        <source>Partielle</source>
        <translation>جزئية</translation>
    </message>
    <message>
        <source>Aucune voiture pour l'instant</source>
        <translation>لا توجد سيارات حاليًا</translation>
    </message>
    <message>
        <source>Aucun client pour le moment</source>
        <translation>لا يوجد زبناء حاليًا</translation>
    </message>
    <message>
        <source>Aucun contrat</source>
        <translation>لا توجد عقود</translation>
    </message>
    <message>
        <source>Aucune réservation</source>
        <translation>لا توجد حجوزات</translation>
    </message>
    <message>
        <source>Demandes en ligne</source>
        <translation>الطلبات عبر الإنترنت</translation>
    </message>
    <message>
        <source>Gestion</source>
        <translation>التسيير</translation>
    </message>
    <message>
        <source>Aucune demande de réservation en ligne</source>
        <translation>لا توجد طلبات حجز عبر الإنترنت</translation>
    </message>
    <message>
        <source>Accepter la demande ?</source>
        <translation>قبول الطلب؟</translation>
    </message>
    <message>
        <source>Refuser la demande ?</source>
        <translation>رفض الطلب؟</translation>
    </message>
    <message>
        <source>Nouvelle</source>
        <translation>جديد</translation>
    </message>
    <message>
        <source>Acceptée</source>
        <translation>مقبول</translation>
    </message>
    <message>
        <source>Refusée</source>
        <translation>مرفوض</translation>
    </message>
    <message>
        <source>En attente d'envoi</source>
        <translation>في انتظار الإرسال</translation>
    </message>
    <message>
        <source>Demande acceptée — {0}</source>
        <translation>تم قبول الطلب — {0}</translation>
    </message>
    <message>
        <source>Demande refusée — {0}</source>
        <translation>تم رفض الطلب — {0}</translation>
    </message>
    <message>
        <source>Salaires</source>
        <translation>الأجور</translation>
    </message>
    <message>
        <source>Stock</source>
        <translation>المخزون</translation>
    </message>
    <message>
        <source>Avis clients</source>
        <translation>آراء الزبناء</translation>
    </message>
    <message>
        <source>Restituer la caution</source>
        <translation>إرجاع الضمانة</translation>
    </message>
    <message>
        <source>Montant restitué (DH)</source>
        <translation>المبلغ المُرجَع (درهم)</translation>
    </message>
    <message>
        <source>Mode de remboursement</source>
        <translation>طريقة الإرجاع</translation>
    </message>
    <message>
        <source>Caution rendue {0} DH — {1}</source>
        <translation>إرجاع الضمانة {0} درهم — {1}</translation>
    </message>
    <message>
        <source>Restitution enregistrée (la caisse est mise à jour).</source>
        <translation>تم تسجيل الإرجاع (تم تحديث الصندوق).</translation>
    </message>
    <message>
        <source>Notes du contrat</source>
        <translation>ملاحظات العقد</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>ملاحظات</translation>
    </message>
    <message>
        <source>Notes — {0}</source>
        <translation>ملاحظات — {0}</translation>
    </message>
    <message>
        <source>Changer de voiture</source>
        <translation>تغيير السيارة</translation>
    </message>
    <message>
        <source>Nouvelle voiture</source>
        <translation>سيارة جديدة</translation>
    </message>
    <message>
        <source>Aucune voiture disponible pour le remplacement.</source>
        <translation>لا توجد سيارة متاحة للتعويض.</translation>
    </message>
    <message>
        <source>Changement de voiture — {0}</source>
        <translation>تغيير السيارة — {0}</translation>
    </message>
    <message>
        <source>Ajouter à la liste noire</source>
        <translation>إضافة إلى اللائحة السوداء</translation>
    </message>
    <message>
        <source>Retirer de la liste noire ?</source>
        <translation>إزالة من اللائحة السوداء؟</translation>
    </message>
    <message>
        <source>Retirer de la liste noire</source>
        <translation>إزالة من اللائحة السوداء</translation>
    </message>
    <message>
        <source>Retrait liste noire — {0}</source>
        <translation>إزالة من اللائحة السوداء — {0}</translation>
    </message>
    <message>
        <source>Liste noire — {0}</source>
        <translation>اللائحة السوداء — {0}</translation>
    </message>
    <message>
        <source>Entretien</source>
        <translation>الصيانة</translation>
    </message>
    <message>
        <source>Entretien / coût</source>
        <translation>الصيانة / التكلفة</translation>
    </message>
    <message>
        <source>Entretien {0} DH — {1}</source>
        <translation>صيانة {0} درهم — {1}</translation>
    </message>
    <message>
        <source>Chargement impossible. Connectez-vous à Internet une première fois.</source>
        <translation>تعذّر التحميل. اتصل بالإنترنت مرة أولى.</translation>
    </message>
    <message>
        <source>Aucun élément</source>
        <translation>لا توجد عناصر</translation>
    </message>
    <message>
        <source>Historique — {0}</source>
        <translation>السجل — {0}</translation>
    </message>
    <message>
        <source>Aucune location pour ce client</source>
        <translation>لا يوجد كراء لهذا الزبون</translation>
    </message>
    <message>
        <source>Entretien — {0}</source>
        <translation>الصيانة — {0}</translation>
    </message>
    <message>
        <source>Aucun entretien enregistré</source>
        <translation>لا توجد صيانة مسجلة</translation>
    </message>
    <message>
        <source>Documents — {0}</source>
        <translation>الوثائق — {0}</translation>
    </message>
    <message>
        <source>Aucun document</source>
        <translation>لا توجد وثائق</translation>
    </message>
    <message>
        <source>Historique</source>
        <translation>السجل</translation>
    </message>
    <message>
        <source>Ajouter un coût / entretien</source>
        <translation>إضافة تكلفة / صيانة</translation>
    </message>
    <message>
        <source>Historique des entretiens</source>
        <translation>سجل الصيانة</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>الوثائق</translation>
    </message>
    <message>
        <source>Calendrier</source>
        <translation>التقويم</translation>
    </message>
    <message>
        <source>Rapports</source>
        <translation>التقارير</translation>
    </message>
    <message>
        <source>GPS</source>
        <translation>GPS</translation>
    </message>
    <message>
        <source>Administration</source>
        <translation>الإدارة</translation>
    </message>
    <message>
        <source>Aujourd'hui</source>
        <translation>اليوم</translation>
    </message>
    <message>
        <source>Copie hors ligne</source>
        <translation>نسخة دون اتصال</translation>
    </message>
    <message>
        <source>Lun</source>
        <translation>الإثنين</translation>
    </message>
    <message>
        <source>Mar</source>
        <translation>الثلاثاء</translation>
    </message>
    <message>
        <source>Mer</source>
        <translation>الأربعاء</translation>
    </message>
    <message>
        <source>Jeu</source>
        <translation>الخميس</translation>
    </message>
    <message>
        <source>Ven</source>
        <translation>الجمعة</translation>
    </message>
    <message>
        <source>Sam</source>
        <translation>السبت</translation>
    </message>
    <message>
        <source>Dim</source>
        <translation>الأحد</translation>
    </message>
    <message>
        <source>Résumé</source>
        <translation>الملخص</translation>
    </message>
    <message>
        <source>Journal des achats</source>
        <translation>دفتر المشتريات</translation>
    </message>
    <message>
        <source>Journal des ventes</source>
        <translation>دفتر المبيعات</translation>
    </message>
    <message>
        <source>Chiffre des réservations</source>
        <translation>رقم معاملات الحجوزات</translation>
    </message>
    <message>
        <source>Aucune écriture sur cette période</source>
        <translation>لا توجد قيود في هذه الفترة</translation>
    </message>
    <message>
        <source>Aucune voiture avec GPS</source>
        <translation>لا توجد سيارة مزودة بـ GPS</translation>
    </message>
    <message>
        <source>En mouvement</source>
        <translation>في حركة</translation>
    </message>
    <message>
        <source>À l'arrêt</source>
        <translation>متوقفة</translation>
    </message>
    <message>
        <source>Moteur bloqué</source>
        <translation>المحرك موقوف</translation>
    </message>
    <message>
        <source>Vitesse</source>
        <translation>السرعة</translation>
    </message>
    <message>
        <source>Dernière position</source>
        <translation>آخر موقع</translation>
    </message>
    <message>
        <source>À l'instant</source>
        <translation>الآن</translation>
    </message>
    <message>
        <source>Ouvrir sur la carte</source>
        <translation>فتح على الخريطة</translation>
    </message>
    <message>
        <source>Équipe</source>
        <translation>الفريق</translation>
    </message>
    <message>
        <source>Comptes</source>
        <translation>الحسابات</translation>
    </message>
    <message>
        <source>Succursales</source>
        <translation>الفروع</translation>
    </message>
    <message>
        <source>Saisons</source>
        <translation>المواسم</translation>
    </message>
    <message>
        <source>Paramètres</source>
        <translation>الإعدادات</translation>
    </message>
    <message>
        <source>Activité</source>
        <translation>النشاط</translation>
    </message>
    <message>
        <source>Actif</source>
        <translation>نشط</translation>
    </message>
    <message>
        <source>En congé</source>
        <translation>في عطلة</translation>
    </message>
    <message>
        <source>Inactif</source>
        <translation>غير نشط</translation>
    </message>
    <message>
        <source>Poste</source>
        <translation>المنصب</translation>
    </message>
    <message>
        <source>Salaire mensuel (DH)</source>
        <translation>الأجر الشهري (درهم)</translation>
    </message>
    <message>
        <source>Date d'embauche</source>
        <translation>تاريخ التوظيف</translation>
    </message>
    <message>
        <source>Nouvel employé</source>
        <translation>موظف جديد</translation>
    </message>
    <message>
        <source>Modifier l'employé</source>
        <translation>تعديل الموظف</translation>
    </message>
    <message>
        <source>Employé — {0}</source>
        <translation>الموظف — {0}</translation>
    </message>
    <message>
        <source>Aucun employé</source>
        <translation>لا يوجد موظفون</translation>
    </message>
    <message>
        <source>Employés</source>
        <translation>الموظفون</translation>
    </message>
    <message>
        <source>Supprimer cet employé ?</source>
        <translation>حذف هذا الموظف؟</translation>
    </message>
    <message>
        <source>Suppression employé — {0}</source>
        <translation>حذف موظف — {0}</translation>
    </message>
    <message>
        <source>Nouveau compte employé</source>
        <translation>حساب موظف جديد</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>البريد الإلكتروني</translation>
    </message>
    <message>
        <source>Mot de passe (6 caractères min.)</source>
        <translation>كلمة المرور (6 أحرف على الأقل)</translation>
    </message>
    <message>
        <source>Compte — {0}</source>
        <translation>الحساب — {0}</translation>
    </message>
    <message>
        <source>Aucun compte</source>
        <translation>لا توجد حسابات</translation>
    </message>
    <message>
        <source>Nouveau compte</source>
        <translation>حساب جديد</translation>
    </message>
    <message>
        <source>Rôle</source>
        <translation>الدور</translation>
    </message>
    <message>
        <source>Dernière connexion</source>
        <translation>آخر تسجيل دخول</translation>
    </message>
    <message>
        <source>Désactivé</source>
        <translation>معطَّل</translation>
    </message>
    <message>
        <source>Désactiver</source>
        <translation>تعطيل</translation>
    </message>
    <message>
        <source>Activer</source>
        <translation>تفعيل</translation>
    </message>
    <message>
        <source>Nouveau mot de passe</source>
        <translation>كلمة مرور جديدة</translation>
    </message>
    <message>
        <source>Mot de passe — {0}</source>
        <translation>كلمة المرور — {0}</translation>
    </message>
    <message>
        <source>Supprimer ce compte ?</source>
        <translation>حذف هذا الحساب؟</translation>
    </message>
    <message>
        <source>Suppression compte — {0}</source>
        <translation>حذف حساب — {0}</translation>
    </message>
    <message>
        <source>Nouvelle succursale</source>
        <translation>فرع جديد</translation>
    </message>
    <message>
        <source>Ville</source>
        <translation>المدينة</translation>
    </message>
    <message>
        <source>Succursale — {0}</source>
        <translation>الفرع — {0}</translation>
    </message>
    <message>
        <source>Modifier la succursale</source>
        <translation>تعديل الفرع</translation>
    </message>
    <message>
        <source>Supprimer cette succursale ?</source>
        <translation>حذف هذا الفرع؟</translation>
    </message>
    <message>
        <source>Suppression succursale — {0}</source>
        <translation>حذف فرع — {0}</translation>
    </message>
    <message>
        <source>Nouvelle saison tarifaire</source>
        <translation>موسم تسعير جديد</translation>
    </message>
    <message>
        <source>Nom (ex. Été)</source>
        <translation>الاسم (مثلًا: الصيف)</translation>
    </message>
    <message>
        <source>Pourcentage (%)</source>
        <translation>النسبة المئوية (%)</translation>
    </message>
    <message>
        <source>Montant fixe (DH / jour)</source>
        <translation>مبلغ ثابت (درهم / اليوم)</translation>
    </message>
    <message>
        <source>Valeur (négative = réduction)</source>
        <translation>القيمة (سالبة = تخفيض)</translation>
    </message>
    <message>
        <source>Saison — {0}</source>
        <translation>الموسم — {0}</translation>
    </message>
    <message>
        <source>Nouvelle saison</source>
        <translation>موسم جديد</translation>
    </message>
    <message>
        <source>Aucune saison tarifaire</source>
        <translation>لا توجد مواسم تسعير</translation>
    </message>
    <message>
        <source>Ajustement</source>
        <translation>التعديل</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>مفعَّل</translation>
    </message>
    <message>
        <source>Désactivée</source>
        <translation>معطَّل</translation>
    </message>
    <message>
        <source>Suppression saison — {0}</source>
        <translation>حذف موسم — {0}</translation>
    </message>
    <message>
        <source>Supprimer cette saison ?</source>
        <translation>حذف هذا الموسم؟</translation>
    </message>
    <message>
        <source>Aucune activité enregistrée</source>
        <translation>لا يوجد نشاط مسجل</translation>
    </message>
    <message>
        <source>Utilisateur</source>
        <translation>المستخدم</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>الإجراء</translation>
    </message>
    <message>
        <source>Nom de l'agence</source>
        <translation>اسم الوكالة</translation>
    </message>
    <message>
        <source>WhatsApp</source>
        <translation>WhatsApp</translation>
    </message>
    <message>
        <source>Code postal</source>
        <translation>الرمز البريدي</translation>
    </message>
    <message>
        <source>RC</source>
        <translation>RC</translation>
    </message>
    <message>
        <source>IF</source>
        <translation>IF</translation>
    </message>
    <message>
        <source>Patente</source>
        <translation>الضريبة المهنية</translation>
    </message>
    <message>
        <source>CNSS</source>
        <translation>CNSS</translation>
    </message>
    <message>
        <source>Banque</source>
        <translation>البنك</translation>
    </message>
    <message>
        <source>RIB</source>
        <translation>RIB</translation>
    </message>
    <message>
        <source>Livraison aéroport (DH)</source>
        <translation>التوصيل إلى المطار (درهم)</translation>
    </message>
    <message>
        <source>Siège bébé (DH)</source>
        <translation>مقعد الرضيع (درهم)</translation>
    </message>
    <message>
        <source>Paramètres de l'agence</source>
        <translation>إعدادات الوكالة</translation>
    </message>
    <message>
        <source>Conditions générales (page 2 du contrat)</source>
        <translation>الشروط العامة (الصفحة 2 من العقد)</translation>
    </message>
    <message>
        <source>Carte</source>
        <translation>الخريطة</translation>
    </message>
    <message>
        <source>Flotte</source>
        <translation>الأسطول</translation>
    </message>
    <message>
        <source>Alertes</source>
        <translation>التنبيهات</translation>
    </message>
    <message>
        <source>Commandes</source>
        <translation>الأوامر</translation>
    </message>
    <message>
        <source>Règles</source>
        <translation>القواعد</translation>
    </message>
    <message>
        <source>Trajets</source>
        <translation>الرحلات</translation>
    </message>
    <message>
        <source>Rappels</source>
        <translation>التذكيرات</translation>
    </message>
    <message>
        <source>Cette commande demande une connexion Internet.</source>
        <translation>يتطلب هذا الأمر اتصالًا بالإنترنت.</translation>
    </message>
    <message>
        <source>Bloquer le moteur</source>
        <translation>توقيف المحرك</translation>
    </message>
    <message>
        <source>Motif (obligatoire)</source>
        <translation>السبب (إجباري)</translation>
    </message>
    <message>
        <source>{0} roule à {1} km/h : couper le moteur en marche est dangereux.</source>
        <translation>{0} تسير بسرعة {1} كم/س: إيقاف المحرك أثناء السير أمر خطير.</translation>
    </message>
    <message>
        <source>Débloquer le moteur ?</source>
        <translation>إعادة تشغيل المحرك؟</translation>
    </message>
    <message>
        <source>Débloquer</source>
        <translation>إعادة التشغيل</translation>
    </message>
    <message>
        <source>Commande de blocage envoyée.</source>
        <translation>تم إرسال أمر التوقيف.</translation>
    </message>
    <message>
        <source>Commande de déblocage envoyée.</source>
        <translation>تم إرسال أمر إعادة التشغيل.</translation>
    </message>
    <message>
        <source>Commande non envoyée. Vérifiez la connexion et réessayez.</source>
        <translation>لم يتم إرسال الأمر. تحقق من الاتصال وأعد المحاولة.</translation>
    </message>
    <message>
        <source>Aucune voiture localisée</source>
        <translation>لا توجد سيارة محددة الموقع</translation>
    </message>
    <message>
        <source>La carte demande une connexion Internet et des voitures avec boîtier GPS.</source>
        <translation>تتطلب الخريطة اتصالًا بالإنترنت وسيارات مزودة بجهاز GPS.</translation>
    </message>
    <message>
        <source>Kilométrage</source>
        <translation>عدد الكيلومترات</translation>
    </message>
    <message>
        <source>Non lues</source>
        <translation>غير المقروءة</translation>
    </message>
    <message>
        <source>Critiques</source>
        <translation>الحرجة</translation>
    </message>
    <message>
        <source>Excès de vitesse</source>
        <translation>تجاوز السرعة</translation>
    </message>
    <message>
        <source>Sortie de zone</source>
        <translation>الخروج من المنطقة</translation>
    </message>
    <message>
        <source>Mouvement de nuit</source>
        <translation>حركة ليلية</translation>
    </message>
    <message>
        <source>Mouvement hors contrat</source>
        <translation>حركة خارج العقد</translation>
    </message>
    <message>
        <source>Aucune alerte GPS</source>
        <translation>لا توجد تنبيهات GPS</translation>
    </message>
    <message>
        <source>Alertes GPS lues</source>
        <translation>تمت قراءة تنبيهات GPS</translation>
    </message>
    <message>
        <source>Alerte</source>
        <translation>تنبيه</translation>
    </message>
    <message>
        <source>Critique</source>
        <translation>حرج</translation>
    </message>
    <message>
        <source>Non lue</source>
        <translation>غير مقروء</translation>
    </message>
    <message>
        <source>Aucune commande envoyée</source>
        <translation>لم يتم إرسال أي أمر</translation>
    </message>
    <message>
        <source>Commande</source>
        <translation>الأمر</translation>
    </message>
    <message>
        <source>Blocage</source>
        <translation>التوقيف</translation>
    </message>
    <message>
        <source>Déblocage</source>
        <translation>إعادة التشغيل</translation>
    </message>
    <message>
        <source>Motif</source>
        <translation>السبب</translation>
    </message>
    <message>
        <source>Règles de l'agence</source>
        <translation>قواعد الوكالة</translation>
    </message>
    <message>
        <source>Limite de vitesse par défaut</source>
        <translation>حد السرعة الافتراضي</translation>
    </message>
    <message>
        <source>Alerte de nuit</source>
        <translation>تنبيه ليلي</translation>
    </message>
    <message>
        <source>désactivée</source>
        <translation>معطَّل</translation>
    </message>
    <message>
        <source>Limite de vitesse par défaut (km/h)</source>
        <translation>حد السرعة الافتراضي (كم/س)</translation>
    </message>
    <message>
        <source>Activée</source>
        <translation>مفعَّل</translation>
    </message>
    <message>
        <source>Début (HH:MM)</source>
        <translation>البداية (HH:MM)</translation>
    </message>
    <message>
        <source>Fin (HH:MM)</source>
        <translation>النهاية (HH:MM)</translation>
    </message>
    <message>
        <source>Règles GPS de l'agence</source>
        <translation>قواعد GPS للوكالة</translation>
    </message>
    <message>
        <source>Règles de la voiture</source>
        <translation>قواعد السيارة</translation>
    </message>
    <message>
        <source>Vitesse max (km/h)</source>
        <translation>السرعة القصوى (كم/س)</translation>
    </message>
    <message>
        <source>Rayon de la zone (km)</source>
        <translation>شعاع المنطقة (كم)</translation>
    </message>
    <message>
        <source>Latitude du centre</source>
        <translation>خط عرض المركز</translation>
    </message>
    <message>
        <source>Longitude du centre</source>
        <translation>خط طول المركز</translation>
    </message>
    <message>
        <source>Règles GPS — {0}</source>
        <translation>قواعد GPS — {0}</translation>
    </message>
    <message>
        <source>Vitesse max</source>
        <translation>السرعة القصوى</translation>
    </message>
    <message>
        <source>Zone</source>
        <translation>المنطقة</translation>
    </message>
    <message>
        <source>Choisir une voiture</source>
        <translation>اختيار سيارة</translation>
    </message>
    <message>
        <source>Choisissez une voiture</source>
        <translation>اختر سيارة</translation>
    </message>
    <message>
        <source>L'historique des trajets demande une connexion Internet.</source>
        <translation>يتطلب سجل الرحلات اتصالًا بالإنترنت.</translation>
    </message>
    <message>
        <source>Aucun trajet sur cette période</source>
        <translation>لا توجد رحلات في هذه الفترة</translation>
    </message>
    <message>
        <source>Distance totale</source>
        <translation>المسافة الإجمالية</translation>
    </message>
    <message>
        <source>trajets</source>
        <translation>رحلات</translation>
    </message>
    <message>
        <source>vitesse max</source>
        <translation>السرعة القصوى</translation>
    </message>
    <message>
        <source>Nouveau devis</source>
        <translation>عرض أسعار جديد</translation>
    </message>
    <message>
        <source>Aucun devis</source>
        <translation>لا توجد عروض أسعار</translation>
    </message>
    <message>
        <source>Devis</source>
        <translation>عروض الأسعار</translation>
    </message>
    <message>
        <source>Devis — {0}</source>
        <translation>عرض الأسعار — {0}</translation>
    </message>
    <message>
        <source>Montant TTC (DH)</source>
        <translation>المبلغ شامل الرسوم (درهم)</translation>
    </message>
    <message>
        <source>Montant TTC</source>
        <translation>المبلغ شامل الرسوم</translation>
    </message>
    <message>
        <source>Valable jusqu'au</source>
        <translation>صالح إلى غاية</translation>
    </message>
    <message>
        <source>Validité</source>
        <translation>الصلاحية</translation>
    </message>
    <message>
        <source>ICE du client</source>
        <translation>ICE الزبون</translation>
    </message>
    <message>
        <source>Ouvrir le PDF</source>
        <translation>فتح ملف PDF</translation>
    </message>
    <message>
        <source>Accepté</source>
        <translation>مقبول</translation>
    </message>
    <message>
        <source>Refusé</source>
        <translation>مرفوض</translation>
    </message>
    <message>
        <source>Expiré</source>
        <translation>منتهي الصلاحية</translation>
    </message>
    <message>
        <source>Supprimer ce devis ?</source>
        <translation>حذف عرض الأسعار هذا؟</translation>
    </message>
    <message>
        <source>Suppression devis {0}</source>
        <translation>حذف عرض الأسعار {0}</translation>
    </message>
    <message>
        <source>Devis {0}</source>
        <translation>عرض الأسعار {0}</translation>
    </message>
    <message>
        <source>N°</source>
        <translation>رقم</translation>
    </message>
    <message>
        <source>Carte grise</source>
        <translation>البطاقة الرمادية</translation>
    </message>
    <message>
        <source>Visite technique</source>
        <translation>الفحص التقني</translation>
    </message>
    <message>
        <source>Vignette</source>
        <translation>الضريبة السنوية على السيارات</translation>
    </message>
    <message>
        <source>Autorisation de circulation</source>
        <translation>رخصة السير</translation>
    </message>
    <message>
        <source>Ajouter un document</source>
        <translation>إضافة وثيقة</translation>
    </message>
    <message>
        <source>L'envoi d'un fichier demande une connexion Internet.</source>
        <translation>يتطلب إرسال ملف اتصالًا بالإنترنت.</translation>
    </message>
    <message>
        <source>Date d'expiration</source>
        <translation>تاريخ انتهاء الصلاحية</translation>
    </message>
    <message>
        <source>Document ajouté.</source>
        <translation>تمت إضافة الوثيقة.</translation>
    </message>
    <message>
        <source>Envoi impossible. Vérifiez la connexion et réessayez.</source>
        <translation>تعذّر الإرسال. تحقق من الاتصال وأعد المحاولة.</translation>
    </message>
    <message>
        <source>Supprimer ce document ?</source>
        <translation>حذف هذه الوثيقة؟</translation>
    </message>
    <message>
        <source>Suppression document — {0}</source>
        <translation>حذف وثيقة — {0}</translation>
    </message>
    <message>
        <source>Ajouter des photos</source>
        <translation>إضافة صور</translation>
    </message>
    <message>
        <source>Envoi des photos…</source>
        <translation>جارٍ إرسال الصور…</translation>
    </message>
    <message>
        <source>Photos ajoutées.</source>
        <translation>تمت إضافة الصور.</translation>
    </message>
    <message>
        <source>Scanner une pièce</source>
        <translation>مسح وثيقة</translation>
    </message>
    <message>
        <source>Le scan demande une connexion Internet.</source>
        <translation>يتطلب المسح اتصالًا بالإنترنت.</translation>
    </message>
    <message>
        <source>Lecture du document…</source>
        <translation>جارٍ قراءة الوثيقة…</translation>
    </message>
    <message>
        <source>Scan impossible. Vérifiez la connexion et réessayez.</source>
        <translation>تعذّر المسح. تحقق من الاتصال وأعد المحاولة.</translation>
    </message>
    <message>
        <source>Alertes et rappels</source>
        <translation>التنبيهات والتذكيرات</translation>
    </message>
    <message>
        <source>Tester WhatsApp</source>
        <translation>تجربة WhatsApp</translation>
    </message>
    <message>
        <source>Tester Telegram</source>
        <translation>تجربة Telegram</translation>
    </message>
    <message>
        <source>Message de test envoyé.</source>
        <translation>تم إرسال رسالة التجربة.</translation>
    </message>
    <message>
        <source>Cette action demande une connexion Internet.</source>
        <translation>يتطلب هذا الإجراء اتصالًا بالإنترنت.</translation>
    </message>
    <message>
        <source>Rappel papiers (assurance, visite...)</source>
        <translation>تذكير الأوراق (التأمين، الفحص...)</translation>
    </message>
    <message>
        <source>Jours avant (papiers)</source>
        <translation>الأيام قبل (الأوراق)</translation>
    </message>
    <message>
        <source>Rappel vidange</source>
        <translation>تذكير تغيير الزيت</translation>
    </message>
    <message>
        <source>Jours avant (vidange)</source>
        <translation>الأيام قبل (تغيير الزيت)</translation>
    </message>
    <message>
        <source>Rappel réservations</source>
        <translation>تذكير الحجوزات</translation>
    </message>
    <message>
        <source>Jours avant (réservations)</source>
        <translation>الأيام قبل (الحجوزات)</translation>
    </message>
    <message>
        <source>N° WhatsApp</source>
        <translation>رقم WhatsApp</translation>
    </message>
    <message>
        <source>Clé API WhatsApp</source>
        <translation>مفتاح API لـ WhatsApp</translation>
    </message>
    <message>
        <source>Telegram</source>
        <translation>Telegram</translation>
    </message>
    <message>
        <source>Telegram : chat ID</source>
        <translation>Telegram: معرّف المحادثة</translation>
    </message>
    <message>
        <source>Telegram : jeton du bot</source>
        <translation>Telegram: رمز البوت</translation>
    </message>
    <message>
        <source>Notifications dans l'application</source>
        <translation>الإشعارات داخل التطبيق</translation>
    </message>
    <message>
        <source>activé</source>
        <translation>مفعَّل</translation>
    </message>
    <message>
        <source>désactivé</source>
        <translation>معطَّل</translation>
    </message>
    <message>
        <source>jours avant</source>
        <translation>أيام قبل</translation>
    </message>
    <message>
        <source>Rappel papiers</source>
        <translation>تذكير الأوراق</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>الإعداد</translation>
    </message>
    <message>
        <source>API générique (REST)</source>
        <translation>API عامة (REST)</translation>
    </message>
    <message>
        <source>Wialon / DHT Fleet</source>
        <translation>Wialon / DHT Fleet</translation>
    </message>
    <message>
        <source>Nom de la connexion</source>
        <translation>اسم الاتصال</translation>
    </message>
    <message>
        <source>Fournisseur</source>
        <translation>المزوّد</translation>
    </message>
    <message>
        <source>Adresse du serveur GPS (URL)</source>
        <translation>عنوان خادم GPS (URL)</translation>
    </message>
    <message>
        <source>Identifiant / e-mail</source>
        <translation>المعرّف / البريد الإلكتروني</translation>
    </message>
    <message>
        <source>Mot de passe (vide = inchangé)</source>
        <translation>كلمة المرور (فارغة = بدون تغيير)</translation>
    </message>
    <message>
        <source>Ajoutez d'abord une connexion GPS (onglet Configuration).</source>
        <translation>أضف أولًا اتصال GPS (علامة تبويب الإعداد).</translation>
    </message>
    <message>
        <source>Connexion GPS</source>
        <translation>اتصال GPS</translation>
    </message>
    <message>
        <source>Aucun boîtier trouvé sur ce serveur GPS. Vérifiez l'adresse et l'identifiant.</source>
        <translation>لم يتم العثور على أي جهاز في خادم GPS هذا. تحقق من العنوان والمعرّف.</translation>
    </message>
    <message>
        <source>Associer un GPS</source>
        <translation>ربط جهاز GPS</translation>
    </message>
    <message>
        <source>Boîtier GPS</source>
        <translation>جهاز GPS</translation>
    </message>
    <message>
        <source>GPS associé à la voiture.</source>
        <translation>تم ربط جهاز GPS بالسيارة.</translation>
    </message>
    <message>
        <source>Association GPS</source>
        <translation>ربط GPS</translation>
    </message>
    <message>
        <source>Impossible de contacter le serveur GPS. Réessayez.</source>
        <translation>تعذّر الاتصال بخادم GPS. أعد المحاولة.</translation>
    </message>
    <message>
        <source>Dissocier le GPS de cette voiture ?</source>
        <translation>فك ربط GPS عن هذه السيارة؟</translation>
    </message>
    <message>
        <source>Dissocier</source>
        <translation>فك الربط</translation>
    </message>
    <message>
        <source>GPS dissocié</source>
        <translation>تم فك ربط GPS</translation>
    </message>
    <message>
        <source>Dissocier le GPS</source>
        <translation>فك ربط GPS</translation>
    </message>
    <message>
        <source>Aucune connexion GPS : ajoutez votre serveur (Traccar, Wialon...)</source>
        <translation>لا يوجد اتصال GPS: أضف خادمك (Traccar، Wialon...)</translation>
    </message>
    <message>
        <source>Associer un GPS à une voiture</source>
        <translation>ربط جهاز GPS بسيارة</translation>
    </message>
    <message>
        <source>Nouvelle connexion GPS</source>
        <translation>اتصال GPS جديد</translation>
    </message>
    <message>
        <source>Connexion GPS — {0}</source>
        <translation>اتصال GPS — {0}</translation>
    </message>
    <message>
        <source>Nouvelle connexion</source>
        <translation>اتصال جديد</translation>
    </message>
    <message>
        <source>Par défaut</source>
        <translation>افتراضي</translation>
    </message>
    <message>
        <source>Serveur</source>
        <translation>الخادم</translation>
    </message>
    <message>
        <source>Associer des voitures</source>
        <translation>ربط السيارات</translation>
    </message>
    <message>
        <source>Modifier la connexion</source>
        <translation>تعديل الاتصال</translation>
    </message>
    <message>
        <source>Supprimer cette connexion ?</source>
        <translation>حذف هذا الاتصال؟</translation>
    </message>
    <message>
        <source>Les voitures liées seront dissociées.</source>
        <translation>سيتم فك ربط السيارات المرتبطة.</translation>
    </message>
    <message>
        <source>Suppression connexion GPS — {0}</source>
        <translation>حذف اتصال GPS — {0}</translation>
    </message>
    <message>
        <source>Prix par jour (DH TTC)</source>
        <translation>الثمن لليوم (درهم شامل الرسوم)</translation>
    </message>
    <message>
        <source>Nombre de jours</source>
        <translation>عدد الأيام</translation>
    </message>
    <message>
        <source>Montant TTC (DH) : vide = prix par jour × jours</source>
        <translation>المبلغ شامل الرسوم (درهم): فارغ = الثمن لليوم × الأيام</translation>
    </message>
    <message>
        <source>Indiquez le prix par jour et le nombre de jours, ou le montant total.</source>
        <translation>أدخل الثمن لليوم وعدد الأيام، أو المبلغ الإجمالي.</translation>
    </message>
    <message>
        <source>jours</source>
        <translation>أيام</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>الإشعارات</translation>
    </message>
    <message>
        <source>Payer un salaire</source>
        <translation>أداء أجر</translation>
    </message>
    <message>
        <source>Payer</source>
        <translation>أداء</translation>
    </message>
    <message>
        <source>Employé</source>
        <translation>الموظف</translation>
    </message>
    <message>
        <source>Salaire mensuel</source>
        <translation>الأجر الشهري</translation>
    </message>
    <message>
        <source>Aucun employé avec un salaire</source>
        <translation>لا يوجد موظف بأجر</translation>
    </message>
    <message>
        <source>Salaire {0} DH — {1}</source>
        <translation>أجر {0} درهم — {1}</translation>
    </message>
    <message>
        <source>Salaire enregistré (la caisse est mise à jour).</source>
        <translation>تم تسجيل الأجر (تم تحديث الصندوق).</translation>
    </message>
    <message>
        <source>Nouvel article</source>
        <translation>منتوج جديد</translation>
    </message>
    <message>
        <source>Aucun article en stock</source>
        <translation>لا توجد منتوجات في المخزون</translation>
    </message>
    <message>
        <source>Article</source>
        <translation>المنتوج</translation>
    </message>
    <message>
        <source>Prix unitaire</source>
        <translation>ثمن الوحدة</translation>
    </message>
    <message>
        <source>Stock bas</source>
        <translation>مخزون منخفض</translation>
    </message>
    <message>
        <source>Entrée / sortie</source>
        <translation>دخول / خروج</translation>
    </message>
    <message>
        <source>Mouvement de stock</source>
        <translation>حركة المخزون</translation>
    </message>
    <message>
        <source>Seuil d'alerte</source>
        <translation>حد التنبيه</translation>
    </message>
    <message>
        <source>Accessoire</source>
        <translation>إكسسوار</translation>
    </message>
    <message>
        <source>Nettoyage</source>
        <translation>التنظيف</translation>
    </message>
    <message>
        <source>Bureau</source>
        <translation>المكتب</translation>
    </message>
    <message>
        <source>Pièce</source>
        <translation>قطعة غيار</translation>
    </message>
    <message>
        <source>Supprimer cet article ?</source>
        <translation>حذف هذا المنتوج؟</translation>
    </message>
    <message>
        <source>Article {0}</source>
        <translation>المنتوج {0}</translation>
    </message>
    <message>
        <source>Stock {0} — {1}</source>
        <translation>المخزون {0} — {1}</translation>
    </message>
    <message>
        <source>Suppression article {0}</source>
        <translation>حذف المنتوج {0}</translation>
    </message>
    <message>
        <source>Aucun avis en attente</source>
        <translation>لا توجد آراء في الانتظار</translation>
    </message>
    <message>
        <source>Approuver</source>
        <translation>موافقة</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>التقييم</translation>
    </message>
    <message>
        <source>Commentaire</source>
        <translation>التعليق</translation>
    </message>
    <message>
        <source>Avis approuvé — {0}</source>
        <translation>تمت الموافقة على الرأي — {0}</translation>
    </message>
    <message>
        <source>Avis refusé — {0}</source>
        <translation>تم رفض الرأي — {0}</translation>
    </message>
    <message>
        <source>Aucune notification</source>
        <translation>لا توجد إشعارات</translation>
    </message>
    <message>
        <source>Tout marquer comme lu</source>
        <translation>تعليم الكل كمقروء</translation>
    </message>
    <message>
        <source>Marquer comme lu</source>
        <translation>تعليم كمقروء</translation>
    </message>
    <message>
        <source>Notification lue</source>
        <translation>تمت قراءة الإشعار</translation>
    </message>
    <message>
        <source>Toutes les notifications lues</source>
        <translation>تمت قراءة جميع الإشعارات</translation>
    </message>
    <message>
        <source>Factures fournisseurs</source>
        <translation>فواتير المزوّدين</translation>
    </message>
    <message>
        <source>Aucune facture fournisseur</source>
        <translation>لا توجد فواتير مزوّدين</translation>
    </message>
    <message>
        <source>Nouvelle facture fournisseur</source>
        <translation>فاتورة مزوّد جديدة</translation>
    </message>
    <message>
        <source>ICE du fournisseur</source>
        <translation>ICE المزوّد</translation>
    </message>
    <message>
        <source>Entretien &amp; Réparation</source>
        <translation>الصيانة والإصلاح</translation>
    </message>
    <message>
        <source>Taxes &amp; Frais</source>
        <translation>الضرائب والرسوم</translation>
    </message>
    <message>
        <source>Fournitures Bureau</source>
        <translation>لوازم المكتب</translation>
    </message>
    <message>
        <source>Facture fournisseur {0} DH</source>
        <translation>فاتورة مزوّد {0} درهم</translation>
    </message>
    <message>
        <source>Suppression facture {0} DH</source>
        <translation>حذف فاتورة {0} درهم</translation>
    </message>
    <message>
        <source>Aucun mouvement de caisse</source>
        <translation>لا توجد حركات في الصندوق</translation>
    </message>
    <message>
        <source>Aucune dépense enregistrée</source>
        <translation>لا توجد مصاريف مسجلة</translation>
    </message>
    <message>
        <source>Aucune facture de location</source>
        <translation>لا توجد فواتير كراء</translation>
    </message>
    <message>
        <source>Aucune facture client</source>
        <translation>لا توجد فواتير زبناء</translation>
    </message>
    <message>
        <source>Factures de location</source>
        <translation>فواتير الكراء</translation>
    </message>
    <message>
        <source>Factures clients</source>
        <translation>فواتير الزبناء</translation>
    </message>
    <message>
        <source>Les actions seront disponibles après la synchronisation</source>
        <translation>ستتوفر الإجراءات بعد المزامنة</translation>
    </message>
    <message>
        <source>En attente de synchronisation</source>
        <translation>في انتظار المزامنة</translation>
    </message>
    <message>
        <source>Nouveau contrat</source>
        <translation>عقد جديد</translation>
    </message>
    <message>
        <source>Nouveau client</source>
        <translation>زبون جديد</translation>
    </message>
    <message>
        <source>Ajouter une voiture</source>
        <translation>إضافة سيارة</translation>
    </message>
    <message>
        <source>Nouveau mouvement</source>
        <translation>حركة جديدة</translation>
    </message>
    <message>
        <source>Nouvelle dépense</source>
        <translation>مصروف جديد</translation>
    </message>
    <message>
        <source>Nouvelle facture</source>
        <translation>فاتورة جديدة</translation>
    </message>
    <message>
        <source>Ouvrir le contrat en PDF</source>
        <translation>فتح العقد بصيغة PDF</translation>
    </message>
    <message>
        <source>Ouvrir en PDF</source>
        <translation>فتح بصيغة PDF</translation>
    </message>
    <message>
        <source>Retour du véhicule</source>
        <translation>إرجاع السيارة</translation>
    </message>
    <message>
        <source>Prolonger</source>
        <translation>تمديد</translation>
    </message>
    <message>
        <source>Enregistrer un paiement</source>
        <translation>تسجيل أداء</translation>
    </message>
    <message>
        <source>Accepter</source>
        <translation>قبول</translation>
    </message>
    <message>
        <source>Refuser</source>
        <translation>رفض</translation>
    </message>
    <message>
        <source>Terminer</source>
        <translation>إنهاء</translation>
    </message>
    <message>
        <source>Mettre en maintenance</source>
        <translation>وضع في الصيانة</translation>
    </message>
    <message>
        <source>Remettre disponible</source>
        <translation>إعادة الإتاحة</translation>
    </message>
    <message>
        <source>Préparation du PDF…</source>
        <translation>جارٍ تحضير ملف PDF…</translation>
    </message>
    <message>
        <source>Prénom</source>
        <translation>الاسم الشخصي</translation>
    </message>
    <message>
        <source>Prénom *</source>
        <translation>الاسم الشخصي *</translation>
    </message>
    <message>
        <source>Nom</source>
        <translation>الاسم</translation>
    </message>
    <message>
        <source>Nom *</source>
        <translation>الاسم العائلي *</translation>
    </message>
    <message>
        <source>Téléphone *</source>
        <translation>الهاتف *</translation>
    </message>
    <message>
        <source>CIN</source>
        <translation>البطاقة الوطنية</translation>
    </message>
    <message>
        <source>Passeport</source>
        <translation>جواز السفر</translation>
    </message>
    <message>
        <source>Date de naissance</source>
        <translation>تاريخ الازدياد</translation>
    </message>
    <message>
        <source>N° de permis</source>
        <translation>رقم رخصة السياقة</translation>
    </message>
    <message>
        <source>Date du permis</source>
        <translation>تاريخ رخصة السياقة</translation>
    </message>
    <message>
        <source>Adresse</source>
        <translation>العنوان</translation>
    </message>
    <message>
        <source>Nouveau client enregistré.</source>
        <translation>تم تسجيل الزبون الجديد.</translation>
    </message>
    <message>
        <source>Couleur</source>
        <translation>اللون</translation>
    </message>
    <message>
        <source>Carburant</source>
        <translation>الوقود</translation>
    </message>
    <message>
        <source>Boîte</source>
        <translation>علبة السرعات</translation>
    </message>
    <message>
        <source>Places</source>
        <translation>المقاعد</translation>
    </message>
    <message>
        <source>Portes</source>
        <translation>الأبواب</translation>
    </message>
    <message>
        <source>Essence</source>
        <translation>بنزين</translation>
    </message>
    <message>
        <source>Diesel</source>
        <translation>ديزل</translation>
    </message>
    <message>
        <source>Hybride</source>
        <translation>هجينة</translation>
    </message>
    <message>
        <source>Électrique</source>
        <translation>كهربائية</translation>
    </message>
    <message>
        <source>Manuelle</source>
        <translation>يدوية</translation>
    </message>
    <message>
        <source>Automatique</source>
        <translation>أوتوماتيكية</translation>
    </message>
    <message>
        <source>Prix par jour (DH)</source>
        <translation>الثمن لليوم (درهم)</translation>
    </message>
    <message>
        <source>Prix par jour (DH) *</source>
        <translation>الثمن لليوم (درهم) *</translation>
    </message>
    <message>
        <source>Prix / semaine</source>
        <translation>الثمن / الأسبوع</translation>
    </message>
    <message>
        <source>Prix / mois</source>
        <translation>الثمن / الشهر</translation>
    </message>
    <message>
        <source>Fin assurance</source>
        <translation>نهاية التأمين</translation>
    </message>
    <message>
        <source>Fin visite technique</source>
        <translation>نهاية الفحص التقني</translation>
    </message>
    <message>
        <source>Fin carte grise</source>
        <translation>نهاية البطاقة الرمادية</translation>
    </message>
    <message>
        <source>Fin vignette</source>
        <translation>نهاية الضريبة السنوية</translation>
    </message>
    <message>
        <source>Modifier la voiture</source>
        <translation>تعديل السيارة</translation>
    </message>
    <message>
        <source>Modifier le client</source>
        <translation>تعديل الزبون</translation>
    </message>
    <message>
        <source>Nouveau</source>
        <translation>جديد</translation>
    </message>
    <message>
        <source>Existant</source>
        <translation>موجود</translation>
    </message>
    <message>
        <source>Nouveau contrat </source>
        <translation>عقد جديد </translation>
    </message>
    <message>
        <source>Location rapide : voiture, client, dates et paiement en une seule étape.</source>
        <translation>كراء سريع: السيارة والزبون والتواريخ والأداء في خطوة واحدة.</translation>
    </message>
    <message>
        <source>Rechercher une voiture…</source>
        <translation>البحث عن سيارة…</translation>
    </message>
    <message>
        <source>Rechercher un client (nom, téléphone, CIN)…</source>
        <translation>البحث عن زبون (الاسم، الهاتف، البطاقة الوطنية)…</translation>
    </message>
    <message>
        <source>Période</source>
        <translation>الفترة</translation>
    </message>
    <message>
        <source>Départ </source>
        <translation>الانطلاق </translation>
    </message>
    <message>
        <source>Heure départ</source>
        <translation>ساعة الانطلاق</translation>
    </message>
    <message>
        <source>Heure retour</source>
        <translation>ساعة الإرجاع</translation>
    </message>
    <message>
        <source>Lieu de départ</source>
        <translation>مكان الانطلاق</translation>
    </message>
    <message>
        <source>Lieu de retour</source>
        <translation>مكان الإرجاع</translation>
    </message>
    <message>
        <source>Prix et paiement</source>
        <translation>الثمن والأداء</translation>
    </message>
    <message>
        <source>Caution (DH)</source>
        <translation>الضمانة (درهم)</translation>
    </message>
    <message>
        <source>Km au départ</source>
        <translation>الكيلومترات عند الانطلاق</translation>
    </message>
    <message>
        <source>Paiement reçu maintenant (DH)</source>
        <translation>الأداء المتوصل به الآن (درهم)</translation>
    </message>
    <message>
        <source>Mode de paiement</source>
        <translation>طريقة الأداء</translation>
    </message>
    <message>
        <source>Espèces</source>
        <translation>نقدًا</translation>
    </message>
    <message>
        <source>Virement</source>
        <translation>تحويل بنكي</translation>
    </message>
    <message>
        <source>Chèque</source>
        <translation>شيك</translation>
    </message>
    <message>
        <source>Remarques</source>
        <translation>ملاحظات إضافية</translation>
    </message>
    <message>
        <source>Créer le contrat</source>
        <translation>إنشاء العقد</translation>
    </message>
    <message>
        <source>  (estimation, le serveur confirme)</source>
        <translation>  (تقدير، الخادم يؤكد)</translation>
    </message>
    <message>
        <source>Choisissez une voiture.</source>
        <translation>اختر سيارة.</translation>
    </message>
    <message>
        <source>Choisissez les dates de départ et de retour.</source>
        <translation>اختر تاريخَي الانطلاق والإرجاع.</translation>
    </message>
    <message>
        <source>La date de retour doit être après le départ.</source>
        <translation>يجب أن يكون تاريخ الإرجاع بعد الانطلاق.</translation>
    </message>
    <message>
        <source>Prénom, nom et téléphone du client sont obligatoires.</source>
        <translation>الاسم الشخصي والاسم العائلي وهاتف الزبون إجبارية.</translation>
    </message>
    <message>
        <source>Choisissez un client ou créez-en un nouveau.</source>
        <translation>اختر زبونًا أو أنشئ زبونًا جديدًا.</translation>
    </message>
    <message>
        <source>Indiquez le prix par jour.</source>
        <translation>أدخل الثمن لليوم.</translation>
    </message>
    <message>
        <source>Cette voiture semble déjà réservée sur ces dates. Le serveur vérifiera à la synchronisation.</source>
        <translation>يبدو أن هذه السيارة محجوزة مسبقًا في هذه التواريخ. سيتحقق الخادم من ذلك عند المزامنة.</translation>
    </message>
    <message>
        <source>Ouvrez une première fois la liste des voitures avec Internet pour pouvoir créer un contrat hors ligne.</source>
        <translation>افتح لائحة السيارات مرة أولى عبر الإنترنت لتتمكن من إنشاء عقد دون اتصال.</translation>
    </message>
    <message>
        <source>Enregistrer le retour</source>
        <translation>تسجيل الإرجاع</translation>
    </message>
    <message>
        <source>Date de retour</source>
        <translation>تاريخ الإرجاع</translation>
    </message>
    <message>
        <source>Heure de retour</source>
        <translation>ساعة الإرجاع</translation>
    </message>
    <message>
        <source>Kilométrage au retour</source>
        <translation>الكيلومترات عند الإرجاع</translation>
    </message>
    <message>
        <source>Plein</source>
        <translation>ممتلئ</translation>
    </message>
    <message>
        <source>Vide / Réserve</source>
        <translation>فارغ / احتياطي</translation>
    </message>
    <message>
        <source>Frais supplémentaires (DH)</source>
        <translation>مصاريف إضافية (درهم)</translation>
    </message>
    <message>
        <source>Motif des frais</source>
        <translation>سبب المصاريف</translation>
    </message>
    <message>
        <source>État extérieur</source>
        <translation>الحالة الخارجية</translation>
    </message>
    <message>
        <source>État intérieur</source>
        <translation>الحالة الداخلية</translation>
    </message>
    <message>
        <source>Prolonger le contrat</source>
        <translation>تمديد العقد</translation>
    </message>
    <message>
        <source>Jours à ajouter</source>
        <translation>الأيام المضافة</translation>
    </message>
    <message>
        <source>Prix par jour (DH) — vide = prix du contrat</source>
        <translation>الثمن لليوم (درهم) — فارغ = ثمن العقد</translation>
    </message>
    <message>
        <source>Remise (DH)</source>
        <translation>التخفيض (درهم)</translation>
    </message>
    <message>
        <source>Motif de la remise</source>
        <translation>سبب التخفيض</translation>
    </message>
    <message>
        <source>Enregistrer un paiement </source>
        <translation>تسجيل أداء </translation>
    </message>
    <message>
        <source>Montant (DH)</source>
        <translation>المبلغ (درهم)</translation>
    </message>
    <message>
        <source>Retour enregistré.</source>
        <translation>تم تسجيل الإرجاع.</translation>
    </message>
    <message>
        <source>Prolongation enregistrée.</source>
        <translation>تم تسجيل التمديد.</translation>
    </message>
    <message>
        <source>Paiement enregistré (la caisse est mise à jour).</source>
        <translation>تم تسجيل الأداء (تم تحديث الصندوق).</translation>
    </message>
    <message>
        <source>Accepter la réservation</source>
        <translation>قبول الحجز</translation>
    </message>
    <message>
        <source>Refuser la réservation</source>
        <translation>رفض الحجز</translation>
    </message>
    <message>
        <source>Terminer la réservation</source>
        <translation>إنهاء الحجز</translation>
    </message>
    <message>
        <source>Nouveau mouvement de caisse</source>
        <translation>حركة صندوق جديدة</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>النوع</translation>
    </message>
    <message>
        <source>Entrée</source>
        <translation>دخول</translation>
    </message>
    <message>
        <source>Sortie</source>
        <translation>خروج</translation>
    </message>
    <message>
        <source>Paiement client</source>
        <translation>أداء زبون</translation>
    </message>
    <message>
        <source>Dépense</source>
        <translation>مصروف</translation>
    </message>
    <message>
        <source>Salaire</source>
        <translation>أجر</translation>
    </message>
    <message>
        <source>Autre</source>
        <translation>أخرى</translation>
    </message>
    <message>
        <source>Carburant </source>
        <translation>الوقود </translation>
    </message>
    <message>
        <source>Réparation</source>
        <translation>إصلاح</translation>
    </message>
    <message>
        <source>Taxe de circulation</source>
        <translation>ضريبة السير</translation>
    </message>
    <message>
        <source>Vidange</source>
        <translation>تغيير الزيت</translation>
    </message>
    <message>
        <source>Pneus</source>
        <translation>الإطارات</translation>
    </message>
    <message>
        <source>Lavage</source>
        <translation>الغسل</translation>
    </message>
    <message>
        <source>Parking</source>
        <translation>موقف السيارات</translation>
    </message>
    <message>
        <source>Péage</source>
        <translation>رسوم الطريق السيار</translation>
    </message>
    <message>
        <source>Amende</source>
        <translation>مخالفة</translation>
    </message>
    <message>
        <source>Pièce de rechange</source>
        <translation>قطعة غيار</translation>
    </message>
    <message>
        <source>Location bureau</source>
        <translation>كراء المكتب</translation>
    </message>
    <message>
        <source>Fourniture</source>
        <translation>لوازم</translation>
    </message>
    <message>
        <source>Nouvelle facture client</source>
        <translation>فاتورة زبون جديدة</translation>
    </message>
    <message>
        <source>TVA 20 % ajoutée au total HT.</source>
        <translation>تمت إضافة الضريبة على القيمة المضافة 20 % إلى المجموع دون الرسوم.</translation>
    </message>
    <message>
        <source>ICE</source>
        <translation>ICE</translation>
    </message>
    <message>
        <source>Désignation</source>
        <translation>البيان</translation>
    </message>
    <message>
        <source>Quantité</source>
        <translation>الكمية</translation>
    </message>
    <message>
        <source>Prix unitaire HT (DH)</source>
        <translation>ثمن الوحدة دون الرسوم (درهم)</translation>
    </message>
    <message>
        <source>Supprimer cette dépense ?</source>
        <translation>حذف هذا المصروف؟</translation>
    </message>
    <message>
        <source>Supprimer cette facture ?</source>
        <translation>حذف هذه الفاتورة؟</translation>
    </message>
    <message>
        <source>Supprimer cette voiture ?</source>
        <translation>حذف هذه السيارة؟</translation>
    </message>
    <message>
        <source>BROUILLON</source>
        <translation>مسودة</translation>
    </message>
    <message>
        <source>Tout est synchronisé</source>
        <translation>كل شيء متزامن</translation>
    </message>
    <message>
        <source>Synchroniser</source>
        <translation>مزامنة</translation>
    </message>
    <message>
        <source>L'envoi se fait automatiquement en arrière-plan, toutes les 30 secondes.</source>
        <translation>يتم الإرسال تلقائيًا في الخلفية، كل 30 ثانية.</translation>
    </message>
    <message>
        <source>Hors ligne : tout reste enregistré sur cet ordinateur et part au retour de la connexion.</source>
        <translation>غير متصل: كل شيء يبقى محفوظًا على هذا الحاسوب ويُرسَل عند عودة الاتصال.</translation>
    </message>
    <message>
        <source>Enregistré sur ce PC, en attente d'envoi</source>
        <translation>محفوظ على هذا الحاسوب، في انتظار الإرسال</translation>
    </message>
    <message>
        <source>Synchronisation en cours…</source>
        <translation>المزامنة جارية…</translation>
    </message>
    <message>
        <source>NOUVEAUTÉS</source>
        <translation>المستجدات</translation>
    </message>
    <message>
        <source>Vous utilisez déjà la dernière version.</source>
        <translation>أنت تستعمل آخر إصدار.</translation>
    </message>
    <message>
        <source>Installer maintenant</source>
        <translation>التثبيت الآن</translation>
    </message>
    <message>
        <source>Installation…</source>
        <translation>جارٍ التثبيت…</translation>
    </message>
    <message>
        <source>L'application va se fermer puis se rouvrir. Vos données restent sur cet ordinateur.</source>
        <translation>سيتم إغلاق التطبيق ثم إعادة فتحه. تبقى بياناتك على هذا الحاسوب.</translation>
    </message>
    <message>
        <source>Pas de connexion à Internet</source>
        <translation>لا يوجد اتصال بالإنترنت</translation>
    </message>
    <message>
        <source>Session expirée. Reconnectez-vous.</source>
        <translation>انتهت الجلسة. سجّل الدخول من جديد.</translation>
    </message>
    <message>
        <source>Aucun contrat à exporter.</source>
        <translation>لا توجد عقود للتصدير.</translation>
    </message>
    <message>
        <source>Voiture </source>
        <translation>السيارة </translation>
    </message>
    <message>
        <source>AAAA-MM-JJ</source>
        <translation>السنة-الشهر-اليوم</translation>
    </message>
    <message>
        <source>{0} · fin actuelle {1}</source>
        <translation>{0} · النهاية الحالية {1}</translation>
    </message>
    <message>
        <source>{0} · total {1} DH</source>
        <translation>{0} · المجموع {1} درهم</translation>
    </message>
    <message>
        <source>Aucun client enregistré : choisissez « Nouveau »</source>
        <translation>لا يوجد زبون مسجل: اختر « جديد »</translation>
    </message>
    <message>
        <source>Lieu de départ </source>
        <translation>مكان الانطلاق </translation>
    </message>
    <message>
        <source>Bonjour</source>
        <translation>مرحبًا</translation>
    </message>
    <message>
        <source>votre agence</source>
        <translation>وكالتك</translation>
    </message>
    <message>
        <source>Voici l'activité de {0} aujourd'hui.</source>
        <translation>هذا نشاط {0} اليوم.</translation>
    </message>
    <message>
        <source>sur {0}</source>
        <translation>من أصل {0}</translation>
    </message>
    <message>
        <source>Expire le {0}</source>
        <translation>ينتهي في {0}</translation>
    </message>
    <message>
        <source>Copie du {0}</source>
        <translation>نسخة بتاريخ {0}</translation>
    </message>
    <message>
        <source>{0} en attente · {1} à vérifier</source>
        <translation>{0} في الانتظار · {1} للمراجعة</translation>
    </message>
    <message>
        <source>Mise à jour {0}</source>
        <translation>تحديث {0}</translation>
    </message>
    <message>
        <source>{0} en attente d'envoi</source>
        <translation>{0} في انتظار الإرسال</translation>
    </message>
    <message>
        <source>Version {0} disponible</source>
        <translation>الإصدار {0} متوفر</translation>
    </message>
    <message>
        <source>Vous utilisez la version {0}.</source>
        <translation>أنت تستعمل الإصدار {0}.</translation>
    </message>
    <message>
        <source>Téléchargement… {0} %</source>
        <translation>جارٍ التنزيل… {0} %</translation>
    </message>
    <message>
        <source>voitures</source>
        <translation>سيارات</translation>
    </message>
    <message>
        <source>clients</source>
        <translation>زبناء</translation>
    </message>
    <message>
        <source>contrats</source>
        <translation>عقود</translation>
    </message>
    <message>
        <source>réservations</source>
        <translation>حجوزات</translation>
    </message>
    <message>
        <source>mouvements</source>
        <translation>حركات</translation>
    </message>
    <message>
        <source>dépenses</source>
        <translation>مصاريف</translation>
    </message>
    <message>
        <source>factures</source>
        <translation>فواتير</translation>
    </message>
    <message>
        <source>éléments</source>
        <translation>عناصر</translation>
    </message>
    <message>
        <source>devis</source>
        <translation>عروض أسعار</translation>
    </message>
    <message>
        <source>alertes</source>
        <translation>تنبيهات</translation>
    </message>
    <message>
        <source>commandes</source>
        <translation>أوامر</translation>
    </message>
    <message>
        <source>connexions</source>
        <translation>اتصالات</translation>
    </message>
    <message>
        <source>actions</source>
        <translation>إجراءات</translation>
    </message>
    <message>
        <source>comptes</source>
        <translation>حسابات</translation>
    </message>
    <message>
        <source>employés</source>
        <translation>موظفون</translation>
    </message>
    <message>
        <source>saisons</source>
        <translation>مواسم</translation>
    </message>
    <message>
        <source>succursales</source>
        <translation>فروع</translation>
    </message>
    <message>
        <source>Enregistré, envoi en cours.</source>
        <translation>تم الحفظ، الإرسال جارٍ.</translation>
    </message>
    <message>
        <source>Enregistré sur cet ordinateur. Envoyé automatiquement au retour de la connexion.</source>
        <translation>تم الحفظ على هذا الحاسوب. سيُرسَل تلقائيًا عند عودة الاتصال.</translation>
    </message>
    <message>
        <source>Voiture enregistrée.</source>
        <translation>تم حفظ السيارة.</translation>
    </message>
    <message>
        <source>Voiture enregistrée sur cet ordinateur. Elle sera envoyée au retour de la connexion.</source>
        <translation>تم حفظ السيارة على هذا الحاسوب. ستُرسَل عند عودة الاتصال.</translation>
    </message>
    <message>
        <source>Client enregistré.</source>
        <translation>تم حفظ الزبون.</translation>
    </message>
    <message>
        <source>Client enregistré sur cet ordinateur. Il sera envoyé au retour de la connexion.</source>
        <translation>تم حفظ الزبون على هذا الحاسوب. سيُرسَل عند عودة الاتصال.</translation>
    </message>
    <message>
        <source>Enregistré tout de suite, synchronisé dès que la connexion est disponible.</source>
        <translation>تم الحفظ فورًا، وتتم المزامنة بمجرد توفر الاتصال.</translation>
    </message>
    <message>
        <source>Les photos et les documents se complètent ensuite, avec Internet.</source>
        <translation>تُستكمل الصور والوثائق لاحقًا عبر الإنترنت.</translation>
    </message>
    <message>
        <source>Contrat enregistré, envoi en cours.</source>
        <translation>تم حفظ العقد، الإرسال جارٍ.</translation>
    </message>
    <message>
        <source>Contrat enregistré sur cet ordinateur. Il sera créé sur le serveur au retour de la connexion.</source>
        <translation>تم حفظ العقد على هذا الحاسوب. سيتم إنشاؤه على الخادم عند عودة الاتصال.</translation>
    </message>
    <message>
        <source>Avant</source>
        <translation>الأمام</translation>
    </message>
    <message>
        <source>Arrière</source>
        <translation>الخلف</translation>
    </message>
    <message>
        <source>Côté droit</source>
        <translation>الجانب الأيمن</translation>
    </message>
    <message>
        <source>Côté gauche</source>
        <translation>الجانب الأيسر</translation>
    </message>
    <message>
        <source>Compteur</source>
        <translation>العدّاد</translation>
    </message>
    <message>
        <source>Intérieur</source>
        <translation>الداخل</translation>
    </message>
    <message>
        <source>Autres photos</source>
        <translation>صور أخرى</translation>
    </message>
    <message>
        <source>Retirer</source>
        <translation>إزالة</translation>
    </message>
    <message>
        <source>Photos du véhicule</source>
        <translation>صور السيارة</translation>
    </message>
    <message>
        <source>Départ (avant)</source>
        <translation>الانطلاق (قبل)</translation>
    </message>
    <message>
        <source>Retour (après)</source>
        <translation>الإرجاع (بعد)</translation>
    </message>
    <message>
        <source>Déjà enregistrées</source>
        <translation>محفوظة مسبقًا</translation>
    </message>
    <message>
        <source>Aucune photo pour le moment.</source>
        <translation>لا توجد صور حاليًا.</translation>
    </message>
    <message>
        <source>PDF état des lieux</source>
        <translation>محضر المعاينة PDF</translation>
    </message>
    <message>
        <source>Enregistrer les photos</source>
        <translation>حفظ الصور</translation>
    </message>
    <message>
        <source>Ajoutez au moins une photo.</source>
        <translation>أضف صورة واحدة على الأقل.</translation>
    </message>
    <message>
        <source>Photos enregistrées, envoi en cours.</source>
        <translation>تم حفظ الصور، الإرسال جارٍ.</translation>
    </message>
    <message>
        <source>Photos enregistrées sur cet ordinateur. Envoyées au retour de la connexion.</source>
        <translation>تم حفظ الصور على هذا الحاسوب. ستُرسَل عند عودة الاتصال.</translation>
    </message>
    <message>
        <source>Hors ligne : les photos déjà envoyées s'affichent avec Internet. Vous pouvez quand même en ajouter.</source>
        <translation>غير متصل: تظهر الصور المرسلة مسبقًا عبر الإنترنت. يمكنك مع ذلك إضافة صور.</translation>
    </message>
    <message>
        <source>Photos du véhicule (avant / après)</source>
        <translation>صور السيارة (قبل / بعد)</translation>
    </message>
    <message>
        <source>Photos au retour</source>
        <translation>صور الإرجاع</translation>
    </message>
    <message>
        <source>Ajouter les photos du véhicule au retour ?</source>
        <translation>إضافة صور السيارة عند الإرجاع؟</translation>
    </message>
    <message>
        <source>Ajouter les photos</source>
        <translation>إضافة الصور</translation>
    </message>
    <message>
        <source>Lecture en cours…</source>
        <translation>القراءة جارية…</translation>
    </message>
    <message>
        <source>Scanner CIN / passeport / permis (fichier)</source>
        <translation>مسح البطاقة الوطنية / جواز السفر / رخصة السياقة (ملف)</translation>
    </message>
    <message>
        <source>Choisissez une photo ou un scan du document (JPG, PNG, WEBP) : les champs se remplissent.</source>
        <translation>اختر صورة أو نسخة ممسوحة من الوثيقة (JPG، PNG، WEBP): تُملأ الحقول تلقائيًا.</translation>
    </message>
    <message>
        <source>Aucune information lue. Essayez une image plus nette et bien éclairée.</source>
        <translation>لم تتم قراءة أي معلومة. جرّب صورة أوضح وجيدة الإضاءة.</translation>
    </message>
    <message>
        <source>Le scan a besoin d'Internet. Saisissez les informations à la main.</source>
        <translation>يحتاج المسح إلى الإنترنت. أدخل المعلومات يدويًا.</translation>
    </message>
    <message>
        <source>Les dates du client s'écrivent JJ/MM/AAAA (ex. 21/05/1990).</source>
        <translation>تُكتب تواريخ الزبون بصيغة اليوم/الشهر/السنة (مثلًا 21/05/1990).</translation>
    </message>
    <message>
        <source>TVA</source>
        <translation>الضريبة على القيمة المضافة</translation>
    </message>
    <message>
        <source>TVA collectée (ventes)</source>
        <translation>الضريبة على القيمة المضافة المحصلة (المبيعات)</translation>
    </message>
    <message>
        <source>TVA déductible (achats)</source>
        <translation>الضريبة على القيمة المضافة القابلة للخصم (المشتريات)</translation>
    </message>
    <message>
        <source>TVA à payer</source>
        <translation>الضريبة على القيمة المضافة المستحقة</translation>
    </message>
    <message>
        <source>Crédit de TVA</source>
        <translation>رصيد دائن من الضريبة على القيمة المضافة</translation>
    </message>
    <message>
        <source>Ventes encaissées TTC</source>
        <translation>المبيعات المحصلة شاملة الرسوم</translation>
    </message>
    <message>
        <source>Ventes HT</source>
        <translation>المبيعات دون الرسوم</translation>
    </message>
    <message>
        <source>TVA collectée</source>
        <translation>الضريبة على القيمة المضافة المحصلة</translation>
    </message>
    <message>
        <source>Achats TTC</source>
        <translation>المشتريات شاملة الرسوم</translation>
    </message>
    <message>
        <source>Achats HT</source>
        <translation>المشتريات دون الرسوم</translation>
    </message>
    <message>
        <source>TVA sur achats</source>
        <translation>الضريبة على القيمة المضافة على المشتريات</translation>
    </message>
    <message>
        <source>dont TVA non déductible</source>
        <translation>منها ضريبة غير قابلة للخصم</translation>
    </message>
    <message>
        <source>TVA déductible</source>
        <translation>الضريبة على القيمة المضافة القابلة للخصم</translation>
    </message>
    <message>
        <source>La TVA est comptée sur les montants encaissés. Prix TTC, TVA 20 %.</source>
        <translation>تُحتسب الضريبة على القيمة المضافة على المبالغ المحصلة. الأثمنة شاملة الرسوم، الضريبة 20 %.</translation>
    </message>
    <message>
        <source>TVA sur la facture (DH)</source>
        <translation>الضريبة على القيمة المضافة في الفاتورة (درهم)</translation>
    </message>
    <message>
        <source>Déductible</source>
        <translation>قابلة للخصم</translation>
    </message>
    <message>
        <source>Non déductible</source>
        <translation>غير قابلة للخصم</translation>
    </message>
    <message>
        <source>Date de naissance (AAAA-MM-JJ)</source>
        <translation>تاريخ الازدياد (السنة-الشهر-اليوم)</translation>
    </message>
    <message>
        <source>N° permis</source>
        <translation>رقم رخصة السياقة</translation>
    </message>
    <message>
        <source>Date du permis (AAAA-MM-JJ)</source>
        <translation>تاريخ رخصة السياقة (السنة-الشهر-اليوم)</translation>
    </message>
    <message>
        <source>Photos du véhicule au départ (facultatif)</source>
        <translation>صور السيارة عند الانطلاق (اختياري)</translation>
    </message>
    <message>
        <source>Carburant au départ</source>
        <translation>الوقود عند الانطلاق</translation>
    </message>
    <message>
        <source>Les photos de retour s'ajoutent depuis la liste des contrats.</source>
        <translation>تُضاف صور الإرجاع من لائحة العقود.</translation>
    </message>
    <message>
        <source>Image illisible. Choisissez un fichier JPG, PNG ou WEBP.</source>
        <translation>صورة غير مقروءة. اختر ملف JPG أو PNG أو WEBP.</translation>
    </message>
    <message>
        <source>{0} — réservation de {1}</source>
        <translation>{0} — حجز {1}</translation>
    </message>
    <message>
        <source>Impossible d'ouvrir la base de données locale chiffrée.</source>
        <translation>تعذّر فتح قاعدة البيانات المحلية المشفرة.</translation>
    </message>
    <message>
        <source>Une photo enregistrée sur cet ordinateur est introuvable.</source>
        <translation>صورة محفوظة على هذا الحاسوب غير موجودة.</translation>
    </message>
    <message>
        <source>Adresse de fichier non reconnue.</source>
        <translation>عنوان ملف غير معروف.</translation>
    </message>
    <message>
        <source>Réponse inattendue du serveur.</source>
        <translation>جواب غير متوقع من الخادم.</translation>
    </message>
    <message>
        <source>Réponse inattendue du serveur ({0}).</source>
        <translation>جواب غير متوقع من الخادم ({0}).</translation>
    </message>
    <message>
        <source>Le serveur renvoie vers une autre adresse. Vérifiez l'adresse du serveur et la connexion.</source>
        <translation>الخادم يحيل إلى عنوان آخر. تحقّق من عنوان الخادم ومن الاتصال.</translation>
    </message>
    <message>
        <source>Quillmar Desktop est déjà ouvert sur ce dossier de données, mais ne répond pas. Fermez l'autre fenêtre Quillmar Desktop ou redémarrez l'ordinateur, puis réessayez.</source>
        <translation>Quillmar Desktop مفتوح بالفعل على مجلد البيانات هذا، لكنه لا يستجيب. أغلق نافذة Quillmar Desktop الأخرى أو أعد تشغيل الحاسوب، ثم أعد المحاولة.</translation>
    </message>
    <message>
        <source>Ce compte appartient à une autre agence. Pour changer d'agence, déconnectez-vous d'abord.</source>
        <translation>هذا الحساب تابع لوكالة أخرى. لتغيير الوكالة، سجّل الخروج أولًا.</translation>
    </message>
    <message>
        <source>Cet ordinateur contient encore les données d'une autre agence. Connectez-vous avec un compte de cette agence, puis déconnectez-vous pour changer d'agence.</source>
        <translation>لا يزال هذا الحاسوب يحتوي على بيانات وكالة أخرى. سجّل الدخول بحساب تلك الوكالة، ثم سجّل الخروج لتغيير الوكالة.</translation>
    </message>
    <message>
        <source>Vous vous êtes déconnecté entre-temps.</source>
        <translation>لقد سجّلت الخروج في الأثناء.</translation>
    </message>
    <message>
        <source>Dépend d'une opération qui n'a pas pu être envoyée.</source>
        <translation>تعتمد على عملية تعذّر إرسالها.</translation>
    </message>
    <message>
        <source>Téléchargement impossible ({0}).</source>
        <translation>تعذّر التنزيل ({0}).</translation>
    </message>
    <message>
        <source>Fichier incomplet. Réessayez.</source>
        <translation>ملف غير مكتمل. أعد المحاولة.</translation>
    </message>
    <message>
        <source>Le fichier téléchargé ne correspond pas à l'empreinte signée par Quillmar. Il a été supprimé.</source>
        <translation>الملف المُنزَّل لا يطابق البصمة الموقعة من Quillmar. تم حذفه.</translation>
    </message>
    <message>
        <source>Pas de connexion à Internet.</source>
        <translation>لا يوجد اتصال بالإنترنت.</translation>
    </message>
    <message>
        <source>Le téléchargement a expiré. Réessayez.</source>
        <translation>انتهت مهلة التنزيل. أعد المحاولة.</translation>
    </message>
    <message>
        <source>Mise à jour automatique disponible sur Windows uniquement.</source>
        <translation>التحديث التلقائي متوفر على Windows فقط.</translation>
    </message>
    <message>
        <source>Le dossier d'installation n'est pas modifiable (droits administrateur). Le fichier téléchargé est ouvert : extrayez-le à la place de l'ancienne version.</source>
        <translation>مجلد التثبيت غير قابل للتعديل (صلاحيات المسؤول). تم فتح الملف المُنزَّل: استخرجه مكان الإصدار القديم.</translation>
    </message>
    <message>
        <source>quillmar_desktop.exe introuvable dans la mise a jour</source>
        <translation>لم يتم العثور على quillmar_desktop.exe في التحديث</translation>
    </message>
    <message>
        <source>Erreur inattendue : {0}</source>
        <translation>خطأ غير متوقع: {0}</translation>
    </message>
    <message>
        <source>Photos départ — {0}</source>
        <translation>صور الانطلاق — {0}</translation>
    </message>
    <message>
        <source>Suppression dépense {0} DH</source>
        <translation>حذف مصروف {0} درهم</translation>
    </message>
    <message>
        <source>Suppression facture {0}</source>
        <translation>حذف الفاتورة {0}</translation>
    </message>
    <message>
        <source>Connexion à Internet requise.</source>
        <translation>يلزم الاتصال بالإنترنت.</translation>
    </message>
    <message>
        <source>Session expirée : reconnectez-vous pour envoyer vos opérations. Rien n'est effacé.</source>
        <translation>انتهت الجلسة: سجّل الدخول من جديد لإرسال عملياتك. لم يُحذف أي شيء.</translation>
    </message>
    <message>
        <source>Se reconnecter</source>
        <translation>إعادة تسجيل الدخول</translation>
    </message>
    <message>
        <source>Retour en attente</source>
        <translation>إرجاع في الانتظار</translation>
    </message>
    <message>
        <source>Prolongation en attente</source>
        <translation>تمديد في الانتظار</translation>
    </message>
    <message>
        <source>Paiement en attente</source>
        <translation>أداء في الانتظار</translation>
    </message>
    <message>
        <source>Export enregistré : {0}</source>
        <translation>تم حفظ التصدير: {0}</translation>
    </message>
    <message>
        <source>Export impossible : {0}</source>
        <translation>تعذّر التصدير: {0}</translation>
    </message>
    <message>
        <source>PDF provisoire (en attente de synchronisation)</source>
        <translation>PDF مؤقت (في انتظار المزامنة)</translation>
    </message>
    <message>
        <source>Liste incomplète : {0} sur {1}</source>
        <translation>لائحة غير مكتملة: {0} من أصل {1}</translation>
    </message>
    <message>
        <source>Voitures, clients et réservations ne sont pas encore enregistrés sur cet ordinateur. Connectez-vous à Internet une fois, puis réessayez.</source>
        <translation>السيارات والزبناء والحجوزات غير محفوظة بعد على هذا الحاسوب. اتصل بالإنترنت مرة واحدة، ثم أعد المحاولة.</translation>
    </message>
    <message>
        <source>   (estimation, le serveur confirme)</source>
        <translation>   (تقدير، الخادم يؤكد)</translation>
    </message>
    <message>
        <source>Supprimer cette opération ?</source>
        <translation>حذف هذه العملية؟</translation>
    </message>
    <message>
        <source>Elle ne sera jamais envoyée au serveur.</source>
        <translation>لن تُرسَل أبدًا إلى الخادم.</translation>
    </message>
    <message>
        <source>Carte</source>
        <comment>moyen de paiement</comment>
        <translation>بطاقة</translation>
    </message>
    <message>
        <source>{0} à {1}</source>
        <translation>{0} على الساعة {1}</translation>
    </message>
    <message>
        <source>Erreur de la base locale : {0}</source>
        <translation>خطأ في قاعدة البيانات المحلية: {0}</translation>
    </message>
    <message>
        <source>Restitution de caution</source>
        <translation>إرجاع الضمانة</translation>
    </message>
    <message>
        <source>{0}/j</source>
        <translation>{0}/يوم</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>صور</translation>
    </message>
    <message>
        <source>Choisir une photo</source>
        <translation>اختيار صورة</translation>
    </message>
    <message>
        <source>Ce client est sur la liste noire : le serveur refusera le contrat.</source>
        <translation>هذا الزبون في القائمة السوداء: سيرفض الخادم العقد.</translation>
    </message>
    <message>
        <source>Client sur liste noire</source>
        <translation>زبون في اللائحة السوداء</translation>
    </message>
    <message>
        <source>Ce client est sur la liste noire : le serveur refusera le contrat. Le mettre quand même en attente d'envoi ?</source>
        <translation>هذا الزبون في القائمة السوداء: سيرفض الخادم العقد. هل تريد وضعه في انتظار الإرسال رغم ذلك؟</translation>
    </message>
    <message>
        <source>Créer quand même</source>
        <translation>إنشاء رغم ذلك</translation>
    </message>
    <message>
        <source>Chargement des voitures, des clients et des réservations…</source>
        <translation>جارٍ تحميل السيارات والزبائن والحجوزات…</translation>
    </message>
    <message>
        <source>Dossier des photos impossible à créer.</source>
        <translation>تعذّر إنشاء مجلد الصور.</translation>
    </message>
    <message>
        <source>Photos retour — {0}</source>
        <translation>صور الإرجاع — {0}</translation>
    </message>
    <message>
        <source>Vide = TTC − TTC / 1,2</source>
        <translation>فارغ = المبلغ − المبلغ / 1,2</translation>
    </message>
    <message>
        <source>La quantité doit être supérieure à 0.</source>
        <translation>يجب أن تكون الكمية أكبر من 0.</translation>
    </message>
    <message>
        <source>Marquer : {0}</source>
        <translation>وضع علامة: {0}</translation>
    </message>
    <message>
        <source>articles</source>
        <translation>منتوجات</translation>
    </message>
    <message>
        <source>avis</source>
        <translation>آراء</translation>
    </message>
    <message>
        <source>notifications</source>
        <translation>إشعارات</translation>
    </message>
    <message>
        <source>La fin de la saison précède son début.</source>
        <translation>نهاية الموسم تسبق بدايته.</translation>
    </message>
    <message>
        <source>Aucune succursale</source>
        <translation>لا توجد فروع</translation>
    </message>
    <message>
        <source>Activé</source>
        <translation>مفعَّل</translation>
    </message>
    <message>
        <source>Les réglages modifiés ne sont pas encore envoyés : réessayez après la synchronisation.</source>
        <translation>الإعدادات المعدَّلة لم تُرسَل بعد: أعد المحاولة بعد المزامنة.</translation>
    </message>
    <message>
        <source>Paiement en attente d'envoi</source>
        <translation>دفعة في انتظار الإرسال</translation>
    </message>
    <message>
        <source>Notification</source>
        <translation>إشعار</translation>
    </message>
    <message>
        <source>Prix unitaire (DH)</source>
        <translation>ثمن الوحدة (درهم)</translation>
    </message>
    <message>
        <source>Modification en attente</source>
        <translation>تعديل في الانتظار</translation>
    </message>
    <message>
        <source>Maintenance en attente</source>
        <translation>صيانة في الانتظار</translation>
    </message>
    <message>
        <source>Remise en service en attente</source>
        <translation>إعادة إلى الخدمة في الانتظار</translation>
    </message>
    <message>
        <source>Suppression en attente</source>
        <translation>حذف في الانتظار</translation>
    </message>
    <message>
        <source>Ce document n'est ni un PDF ni une image : il n'a pas été ouvert.</source>
        <translation>هذه الوثيقة ليست ملف PDF ولا صورة: لم يتم فتحها.</translation>
    </message>
    <message>
        <source>Le fichier n'a pas pu être enregistré sur cet ordinateur.</source>
        <translation>تعذّر حفظ الملف على هذا الحاسوب.</translation>
    </message>
    <message>
        <source>demandes</source>
        <translation>طلبات</translation>
    </message>
    <message>
        <source>Ce CIN est déjà celui de {0}.</source>
        <translation>رقم البطاقة الوطنية هذا مسجَّل باسم {0}.</translation>
    </message>
    <message>
        <source>Indiquez le CIN ou le numéro de passeport.</source>
        <translation>أدخل رقم البطاقة الوطنية أو رقم جواز السفر.</translation>
    </message>
    <message>
        <source>Acceptée · En attente d'envoi</source>
        <translation>مقبول · في انتظار الإرسال</translation>
    </message>
    <message>
        <source>Refusée · En attente d'envoi</source>
        <translation>مرفوض · في انتظار الإرسال</translation>
    </message>
    <message>
        <source>Terminée · En attente d'envoi</source>
        <translation>منتهية · في انتظار الإرسال</translation>
    </message>
    <message>
        <source>Mois précédent</source>
        <translation>الشهر السابق</translation>
    </message>
    <message>
        <source>Mois suivant</source>
        <translation>الشهر التالي</translation>
    </message>
    <message>
        <source>Bon après-midi</source>
        <translation>نهارك سعيد</translation>
    </message>
    <message>
        <source>Bonsoir</source>
        <translation>مساء الخير</translation>
    </message>
    <message>
        <source>Avec les mouvements en attente d'envoi</source>
        <translation>مع الحركات التي تنتظر الإرسال</translation>
    </message>
    <message>
        <source>Écritures</source>
        <translation>القيود</translation>
    </message>
    <message>
        <source>date</source>
        <translation>التاريخ</translation>
    </message>
    <message>
        <source>numero piece</source>
        <translation>رقم الوثيقة</translation>
    </message>
    <message>
        <source>compte</source>
        <translation>الحساب</translation>
    </message>
    <message>
        <source>libelle</source>
        <translation>البيان</translation>
    </message>
    <message>
        <source>montant ht</source>
        <translation>المبلغ دون الضريبة</translation>
    </message>
    <message>
        <source>tva</source>
        <translation>الضريبة على القيمة المضافة</translation>
    </message>
    <message>
        <source>tva deductible</source>
        <translation>الضريبة القابلة للخصم</translation>
    </message>
    <message>
        <source>montant ttc</source>
        <translation>المبلغ مع الضريبة</translation>
    </message>
    <message>
        <source>mode paiement</source>
        <translation>طريقة الأداء</translation>
    </message>
    <message>
        <source>Paiement client (entrée)</source>
        <translation>أداء زبون (دخول)</translation>
    </message>
    <message>
        <source>Autre (entrée)</source>
        <translation>أخرى (دخول)</translation>
    </message>
    <message>
        <source>Autre (sortie)</source>
        <translation>أخرى (خروج)</translation>
    </message>
    <message>
        <source>Dépense (sortie)</source>
        <translation>مصروف (خروج)</translation>
    </message>
    <message>
        <source>Salaire (sortie)</source>
        <translation>أجر (خروج)</translation>
    </message>
    <message>
        <source>Restitution de caution (sortie)</source>
        <translation>إرجاع الضمانة (خروج)</translation>
    </message>
    <message>
        <source>Filtre</source>
        <translation>التصفية</translation>
    </message>
    <message>
        <source>Latitude : un nombre entre -85.0511 et 85.0511, six décimales au plus.</source>
        <translation>خط العرض: عدد بين ‎-85.0511‎ و‎85.0511‎، بستة أرقام عشرية على الأكثر.</translation>
    </message>
    <message>
        <source>Longitude : un nombre entre -180 et 180, six décimales au plus.</source>
        <translation>خط الطول: عدد بين ‎-180‎ و‎180‎، بستة أرقام عشرية على الأكثر.</translation>
    </message>
    <message>
        <source>Indiquez le centre de la zone.</source>
        <translation>حدد مركز المنطقة.</translation>
    </message>
    <message>
        <source>© les contributeurs d'OpenStreetMap</source>
        <translation>© المساهمون في OpenStreetMap</translation>
    </message>
    <message>
        <source>Le serveur répond par une erreur. Vérifiez sur le site qu'elle n'a pas déjà été enregistrée avant de la ressaisir.</source>
        <translation>يرد الخادم بخطأ. تحقق على الموقع من أنها لم تُسجَّل مسبقًا قبل إعادة إدخالها.</translation>
    </message>
    <message>
        <source>Paiement {0} DH — {1}</source>
        <translation>أداء {0} درهم — {1}</translation>
    </message>
    <message>
        <source>Dépense {0} DH</source>
        <translation>مصروف {0} درهم</translation>
    </message>
    <message>
        <source>Caisse {0} DH</source>
        <translation>حركة صندوق {0} درهم</translation>
    </message>
    <message>
        <source>Facture {0}</source>
        <translation>فاتورة {0}</translation>
    </message>
    <message>
        <source>Client {0}</source>
        <translation>زبون {0}</translation>
    </message>
    <message>
        <source>Modification {0}</source>
        <translation>تعديل {0}</translation>
    </message>
    <message>
        <source>Voiture {0}</source>
        <translation>سيارة {0}</translation>
    </message>
    <message>
        <source>Suppression {0}</source>
        <translation>حذف {0}</translation>
    </message>
    <message>
        <source>{0} → {1}</source>
        <translation>{0} ← {1}</translation>
    </message>
    <message>
        <source>Retour — {0}</source>
        <translation>إرجاع — {0}</translation>
    </message>
    <message>
        <source>Prolongation — {0}</source>
        <translation>تمديد — {0}</translation>
    </message>
    <message>
        <source>Contrat {0} — {1}</source>
        <translation>عقد {0} — {1}</translation>
    </message>
    <message>
        <source>il y a {0}</source>
        <translation>منذ {0}</translation>
    </message>
    <message numerus="yes">
        <source>%n voitures</source>
        <translation>
            <numerusform>%n سيارة</numerusform>
            <numerusform>سيارة واحدة</numerusform>
            <numerusform>سيارتان</numerusform>
            <numerusform>%n سيارات</numerusform>
            <numerusform>%n سيارةً</numerusform>
            <numerusform>%n سيارة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n clients</source>
        <translation>
            <numerusform>%n زبون</numerusform>
            <numerusform>زبون واحد</numerusform>
            <numerusform>زبونان</numerusform>
            <numerusform>%n زبناء</numerusform>
            <numerusform>%n زبونًا</numerusform>
            <numerusform>%n زبون</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n contrats</source>
        <translation>
            <numerusform>%n عقد</numerusform>
            <numerusform>عقد واحد</numerusform>
            <numerusform>عقدان</numerusform>
            <numerusform>%n عقود</numerusform>
            <numerusform>%n عقدًا</numerusform>
            <numerusform>%n عقد</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n réservations</source>
        <translation>
            <numerusform>%n حجز</numerusform>
            <numerusform>حجز واحد</numerusform>
            <numerusform>حجزان</numerusform>
            <numerusform>%n حجوزات</numerusform>
            <numerusform>%n حجزًا</numerusform>
            <numerusform>%n حجز</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n demandes</source>
        <translation>
            <numerusform>%n طلب</numerusform>
            <numerusform>طلب واحد</numerusform>
            <numerusform>طلبان</numerusform>
            <numerusform>%n طلبات</numerusform>
            <numerusform>%n طلبًا</numerusform>
            <numerusform>%n طلب</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n mouvements</source>
        <translation>
            <numerusform>%n حركة</numerusform>
            <numerusform>حركة واحدة</numerusform>
            <numerusform>حركتان</numerusform>
            <numerusform>%n حركات</numerusform>
            <numerusform>%n حركةً</numerusform>
            <numerusform>%n حركة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n dépenses</source>
        <translation>
            <numerusform>%n مصروف</numerusform>
            <numerusform>مصروف واحد</numerusform>
            <numerusform>مصروفان</numerusform>
            <numerusform>%n مصاريف</numerusform>
            <numerusform>%n مصروفًا</numerusform>
            <numerusform>%n مصروف</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n factures</source>
        <translation>
            <numerusform>%n فاتورة</numerusform>
            <numerusform>فاتورة واحدة</numerusform>
            <numerusform>فاتورتان</numerusform>
            <numerusform>%n فواتير</numerusform>
            <numerusform>%n فاتورةً</numerusform>
            <numerusform>%n فاتورة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n éléments</source>
        <translation>
            <numerusform>%n عنصر</numerusform>
            <numerusform>عنصر واحد</numerusform>
            <numerusform>عنصران</numerusform>
            <numerusform>%n عناصر</numerusform>
            <numerusform>%n عنصرًا</numerusform>
            <numerusform>%n عنصر</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n devis</source>
        <translation>
            <numerusform>%n عرض سعر</numerusform>
            <numerusform>عرض سعر واحد</numerusform>
            <numerusform>عرضا سعر</numerusform>
            <numerusform>%n عروض أسعار</numerusform>
            <numerusform>%n عرضَ سعر</numerusform>
            <numerusform>%n عرض سعر</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n alertes</source>
        <translation>
            <numerusform>%n تنبيه</numerusform>
            <numerusform>تنبيه واحد</numerusform>
            <numerusform>تنبيهان</numerusform>
            <numerusform>%n تنبيهات</numerusform>
            <numerusform>%n تنبيهًا</numerusform>
            <numerusform>%n تنبيه</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n commandes</source>
        <translation>
            <numerusform>%n أمر</numerusform>
            <numerusform>أمر واحد</numerusform>
            <numerusform>أمران</numerusform>
            <numerusform>%n أوامر</numerusform>
            <numerusform>%n أمرًا</numerusform>
            <numerusform>%n أمر</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n connexions</source>
        <translation>
            <numerusform>%n اتصال</numerusform>
            <numerusform>اتصال واحد</numerusform>
            <numerusform>اتصالان</numerusform>
            <numerusform>%n اتصالات</numerusform>
            <numerusform>%n اتصالًا</numerusform>
            <numerusform>%n اتصال</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n actions</source>
        <translation>
            <numerusform>%n إجراء</numerusform>
            <numerusform>إجراء واحد</numerusform>
            <numerusform>إجراءان</numerusform>
            <numerusform>%n إجراءات</numerusform>
            <numerusform>%n إجراءً</numerusform>
            <numerusform>%n إجراء</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n comptes</source>
        <translation>
            <numerusform>%n حساب</numerusform>
            <numerusform>حساب واحد</numerusform>
            <numerusform>حسابان</numerusform>
            <numerusform>%n حسابات</numerusform>
            <numerusform>%n حسابًا</numerusform>
            <numerusform>%n حساب</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n employés</source>
        <translation>
            <numerusform>%n موظف</numerusform>
            <numerusform>موظف واحد</numerusform>
            <numerusform>موظفان</numerusform>
            <numerusform>%n موظفين</numerusform>
            <numerusform>%n موظفًا</numerusform>
            <numerusform>%n موظف</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n saisons</source>
        <translation>
            <numerusform>%n موسم</numerusform>
            <numerusform>موسم واحد</numerusform>
            <numerusform>موسمان</numerusform>
            <numerusform>%n مواسم</numerusform>
            <numerusform>%n موسمًا</numerusform>
            <numerusform>%n موسم</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n succursales</source>
        <translation>
            <numerusform>%n فرع</numerusform>
            <numerusform>فرع واحد</numerusform>
            <numerusform>فرعان</numerusform>
            <numerusform>%n فروع</numerusform>
            <numerusform>%n فرعًا</numerusform>
            <numerusform>%n فرع</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n articles</source>
        <translation>
            <numerusform>%n منتوج</numerusform>
            <numerusform>منتوج واحد</numerusform>
            <numerusform>منتوجان</numerusform>
            <numerusform>%n منتوجات</numerusform>
            <numerusform>%n منتوجًا</numerusform>
            <numerusform>%n منتوج</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n avis</source>
        <translation>
            <numerusform>%n رأي</numerusform>
            <numerusform>رأي واحد</numerusform>
            <numerusform>رأيان</numerusform>
            <numerusform>%n آراء</numerusform>
            <numerusform>%n رأيًا</numerusform>
            <numerusform>%n رأي</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n notifications</source>
        <translation>
            <numerusform>%n إشعار</numerusform>
            <numerusform>إشعار واحد</numerusform>
            <numerusform>إشعاران</numerusform>
            <numerusform>%n إشعارات</numerusform>
            <numerusform>%n إشعارًا</numerusform>
            <numerusform>%n إشعار</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n trajets</source>
        <translation>
            <numerusform>%n رحلة</numerusform>
            <numerusform>رحلة واحدة</numerusform>
            <numerusform>رحلتان</numerusform>
            <numerusform>%n رحلات</numerusform>
            <numerusform>%n رحلةً</numerusform>
            <numerusform>%n رحلة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n amendes</source>
        <translation>
            <numerusform>%n مخالفة</numerusform>
            <numerusform>مخالفة واحدة</numerusform>
            <numerusform>مخالفتان</numerusform>
            <numerusform>%n مخالفات</numerusform>
            <numerusform>%n مخالفةً</numerusform>
            <numerusform>%n مخالفة</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n rappels</source>
        <translation>
            <numerusform>%n تذكير</numerusform>
            <numerusform>تذكير واحد</numerusform>
            <numerusform>تذكيران</numerusform>
            <numerusform>%n تذكيرات</numerusform>
            <numerusform>%n تذكيرًا</numerusform>
            <numerusform>%n تذكير</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n jours</source>
        <translation>
            <numerusform>%n يوم</numerusform>
            <numerusform>يوم واحد</numerusform>
            <numerusform>يومان</numerusform>
            <numerusform>%n أيام</numerusform>
            <numerusform>%n يومًا</numerusform>
            <numerusform>%n يوم</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>il y a %n jours</source>
        <translation>
            <numerusform>منذ %n يوم</numerusform>
            <numerusform>منذ يوم واحد</numerusform>
            <numerusform>منذ يومين</numerusform>
            <numerusform>منذ %n أيام</numerusform>
            <numerusform>منذ %n يومًا</numerusform>
            <numerusform>منذ %n يوم</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Nouvelle tentative bientôt (%n essais)</source>
        <translation>
            <numerusform>محاولة جديدة قريبًا (%n محاولة)</numerusform>
            <numerusform>محاولة جديدة قريبًا (محاولة واحدة)</numerusform>
            <numerusform>محاولة جديدة قريبًا (محاولتان)</numerusform>
            <numerusform>محاولة جديدة قريبًا (%n محاولات)</numerusform>
            <numerusform>محاولة جديدة قريبًا (%n محاولةً)</numerusform>
            <numerusform>محاولة جديدة قريبًا (%n محاولة)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n opérations en attente d'envoi, déjà comptées</source>
        <translation>
            <numerusform>%n عملية في انتظار الإرسال، محسوبة مسبقًا</numerusform>
            <numerusform>عملية واحدة في انتظار الإرسال، محسوبة مسبقًا</numerusform>
            <numerusform>عمليتان في انتظار الإرسال، محسوبتان مسبقًا</numerusform>
            <numerusform>%n عمليات في انتظار الإرسال، محسوبة مسبقًا</numerusform>
            <numerusform>%n عمليةً في انتظار الإرسال، محسوبة مسبقًا</numerusform>
            <numerusform>%n عملية في انتظار الإرسال، محسوبة مسبقًا</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>ATTENTION : %n opérations n'ont pas encore été envoyées au serveur. Si vous vous déconnectez maintenant, elles seront perdues. Connectez-vous à Internet et attendez la synchronisation.</source>
        <translation>
            <numerusform>تنبيه: %n عملية لم تُرسَل بعد إلى الخادم. إذا سجّلت الخروج الآن فستضيع. اتصل بالإنترنت وانتظر المزامنة.</numerusform>
            <numerusform>تنبيه: عملية واحدة لم تُرسَل بعد إلى الخادم. إذا سجّلت الخروج الآن فستضيع. اتصل بالإنترنت وانتظر المزامنة.</numerusform>
            <numerusform>تنبيه: عمليتان لم تُرسَلا بعد إلى الخادم. إذا سجّلت الخروج الآن فستضيعان. اتصل بالإنترنت وانتظر المزامنة.</numerusform>
            <numerusform>تنبيه: %n عمليات لم تُرسَل بعد إلى الخادم. إذا سجّلت الخروج الآن فستضيع. اتصل بالإنترنت وانتظر المزامنة.</numerusform>
            <numerusform>تنبيه: %n عمليةً لم تُرسَل بعد إلى الخادم. إذا سجّلت الخروج الآن فستضيع. اتصل بالإنترنت وانتظر المزامنة.</numerusform>
            <numerusform>تنبيه: %n عملية لم تُرسَل بعد إلى الخادم. إذا سجّلت الخروج الآن فستضيع. اتصل بالإنترنت وانتظر المزامنة.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>L'application va se fermer puis se rouvrir. Vos %n opérations en attente sont conservées et seront envoyées ensuite.</source>
        <translation>
            <numerusform>سيتم إغلاق التطبيق ثم إعادة فتحه. عملياتك في الانتظار محفوظة وستُرسَل بعد ذلك.</numerusform>
            <numerusform>سيتم إغلاق التطبيق ثم إعادة فتحه. عمليتك في الانتظار محفوظة وستُرسَل بعد ذلك.</numerusform>
            <numerusform>سيتم إغلاق التطبيق ثم إعادة فتحه. عمليتاك في الانتظار محفوظتان وستُرسَلان بعد ذلك.</numerusform>
            <numerusform>سيتم إغلاق التطبيق ثم إعادة فتحه. عملياتك الـ%n في الانتظار محفوظة وستُرسَل بعد ذلك.</numerusform>
            <numerusform>سيتم إغلاق التطبيق ثم إعادة فتحه. عملياتك الـ%n في الانتظار محفوظة وستُرسَل بعد ذلك.</numerusform>
            <numerusform>سيتم إغلاق التطبيق ثم إعادة فتحه. عملياتك الـ%n في الانتظار محفوظة وستُرسَل بعد ذلك.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n champs remplis. Vérifiez avant de créer le contrat.</source>
        <translation>
            <numerusform>لم يُملأ أي حقل. تحقق قبل إنشاء العقد.</numerusform>
            <numerusform>تم ملء حقل واحد. تحقق منه قبل إنشاء العقد.</numerusform>
            <numerusform>تم ملء حقلين. تحقق منهما قبل إنشاء العقد.</numerusform>
            <numerusform>تم ملء %n حقول. تحقق منها قبل إنشاء العقد.</numerusform>
            <numerusform>تم ملء %n حقلًا. تحقق منها قبل إنشاء العقد.</numerusform>
            <numerusform>تم ملء %n حقل. تحقق منها قبل إنشاء العقد.</numerusform>
        </translation>
    </message>
    <message>
        <source>Utilisez le compte administrateur de votre agence.</source>
        <translation>استخدم حساب المسؤول الخاص بوكالتك.</translation>
    </message>
    <message>
        <source>Quillmar Desktop · version {0}</source>
        <translation>Quillmar Desktop · الإصدار {0}</translation>
    </message>
    <message>
        <source>JJ/MM/AAAA</source>
        <translation>اليوم/الشهر/السنة</translation>
    </message>
    <message>
        <source>Chiffrement de la base locale indisponible</source>
        <translation>تشفير قاعدة البيانات المحلية غير متوفر</translation>
    </message>
    <message>
        <source>Liste noire · En attente d'envoi</source>
        <translation>اللائحة السوداء · في انتظار الإرسال</translation>
    </message>
    <message>
        <source>OK · En attente d'envoi</source>
        <translation>حسنًا · في انتظار الإرسال</translation>
    </message>
    <message>
        <source>Ce client est sur la liste noire (en attente d'envoi) : le serveur refusera le contrat.</source>
        <translation>هذا الزبون في القائمة السوداء (في انتظار الإرسال): سيرفض الخادم العقد.</translation>
    </message>
    <message>
        <source>Aucune notification non lue</source>
        <translation>لا توجد إشعارات غير مقروءة</translation>
    </message>
    <message>
        <source>Aucune alerte non lue</source>
        <translation>لا توجد تنبيهات غير مقروءة</translation>
    </message>
    <message>
        <source>L'installation automatique n'existe que sous Windows. Téléchargez le paquet : son dossier s'ouvrira ensuite, pour l'installer à la main.</source>
        <translation>التثبيت التلقائي متاح على Windows فقط. نزّل الحزمة: سيُفتح مجلدها بعد ذلك لتثبيتها يدويًا.</translation>
    </message>
    <message>
        <source>Paquet enregistré : {0}. Son dossier est ouvert : installez-le à la main.</source>
        <translation>حُفظت الحزمة: {0}. مجلدها مفتوح: ثبّتها يدويًا.</translation>
    </message>
    <message>
        <source>Téléchargement…</source>
        <translation>جارٍ التنزيل…</translation>
    </message>
    <message>
        <source>Télécharger le paquet</source>
        <translation>تنزيل الحزمة</translation>
    </message>
    <message>
        <source>Afficher dans le dossier</source>
        <translation>عرض في المجلد</translation>
    </message>
    <message>
        <source>Exporter la vue en CSV</source>
        <translation>تصدير العرض بصيغة CSV</translation>
    </message>
    <message>
        <source>Exporter la vue en PDF</source>
        <translation>تصدير العرض بصيغة PDF</translation>
    </message>
    <message>
        <source>Dossier du mois</source>
        <translation>ملف الشهر</translation>
    </message>
    <message>
        <source>Résumé, journaux, TVA et caisse du mois dans un dossier</source>
        <translation>ملخص الشهر واليوميات والضريبة والصندوق في مجلد واحد</translation>
    </message>
    <message>
        <source>Rien à exporter : attendez l'affichage de la vue.</source>
        <translation>لا شيء للتصدير: انتظر ظهور العرض.</translation>
    </message>
    <message>
        <source>Dossier du mois… {0}/{1}</source>
        <translation>ملف الشهر… {0}/{1}</translation>
    </message>
    <message>
        <source>Le dossier n'a pas pu être ouvert.</source>
        <translation>تعذر فتح المجلد.</translation>
    </message>
    <message>
        <source>Dossier du mois enregistré : {0}</source>
        <translation>تم حفظ ملف الشهر: {0}</translation>
    </message>
    <message>
        <source>Copie hors ligne du {0} à {1}</source>
        <translation>نسخة دون اتصال بتاريخ {0} على الساعة {1}</translation>
    </message>
    <message>
        <source>Caisse du {0} au {1}</source>
        <translation>الصندوق من {0} إلى {1}</translation>
    </message>
    <message>
        <source>Aucun mouvement à exporter.</source>
        <translation>لا توجد حركات للتصدير.</translation>
    </message>
    <message>
        <source>N° pièce</source>
        <translation>رقم المستند</translation>
    </message>
    <message>
        <source>Compte</source>
        <translation>الحساب</translation>
    </message>
    <message>
        <source>Libellé</source>
        <translation>البيان</translation>
    </message>
    <message>
        <source>Montant HT</source>
        <translation>المبلغ دون احتساب الضريبة</translation>
    </message>
    <message>
        <source>TVA non déductible</source>
        <translation>ضريبة غير قابلة للخصم</translation>
    </message>
    <message>
        <source>CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
    <message>
        <source>Mise à jour…</source>
        <translation>جارٍ التحديث…</translation>
    </message>
    <message>
        <source>Chargement… {0} sur {1}</source>
        <translation>جارٍ التحميل… {0} من {1}</translation>
    </message>
    <message>
        <source>Recherche aussi sur le serveur…</source>
        <translation>جارٍ البحث في الخادم أيضًا…</translation>
    </message>
    <message>
        <source>Recherche sur le serveur : {0} de plus</source>
        <translation>البحث في الخادم: {0} نتيجة إضافية</translation>
    </message>
    <message>
        <source>Amendes</source>
        <translation>المخالفات</translation>
    </message>
    <message>
        <source>Radar</source>
        <translation>رادار</translation>
    </message>
    <message>
        <source>Stationnement</source>
        <translation>وقوف</translation>
    </message>
    <message>
        <source>Feu rouge</source>
        <translation>إشارة حمراء</translation>
    </message>
    <message>
        <source>À traiter</source>
        <translation>قيد المعالجة</translation>
    </message>
    <message>
        <source>Conducteur désigné</source>
        <translation>السائق المعيَّن</translation>
    </message>
    <message>
        <source>Payée par le client</source>
        <translation>أداها الزبون</translation>
    </message>
    <message>
        <source>Refacturée</source>
        <translation>أعيدت فوترتها</translation>
    </message>
    <message>
        <source>Contestée</source>
        <translation>مطعون فيها</translation>
    </message>
    <message>
        <source>Nouvelle amende</source>
        <translation>مخالفة جديدة</translation>
    </message>
    <message>
        <source>Avis de contravention reçu par l'agence</source>
        <translation>إشعار المخالفة الذي توصلت به الوكالة</translation>
    </message>
    <message>
        <source>Date de l'infraction</source>
        <translation>تاريخ المخالفة</translation>
    </message>
    <message>
        <source>Lieu</source>
        <translation>المكان</translation>
    </message>
    <message>
        <source>Référence de l'avis</source>
        <translation>مرجع الإشعار</translation>
    </message>
    <message>
        <source>Amende — {0}</source>
        <translation>مخالفة — {0}</translation>
    </message>
    <message>
        <source>Amende enregistrée.</source>
        <translation>تم تسجيل المخالفة.</translation>
    </message>
    <message>
        <source>Conducteur désigné — {0}</source>
        <translation>تعيين السائق — {0}</translation>
    </message>
    <message>
        <source>Amende refacturée — {0}</source>
        <translation>إعادة فوترة المخالفة — {0}</translation>
    </message>
    <message>
        <source>Conducteur désigné.</source>
        <translation>تم تعيين السائق.</translation>
    </message>
    <message>
        <source>Demande de paiement ajoutée au contrat.</source>
        <translation>أضيف طلب الأداء إلى العقد.</translation>
    </message>
    <message>
        <source>Statut enregistré.</source>
        <translation>تم تسجيل الحالة.</translation>
    </message>
    <message>
        <source>Lettre de désignation du conducteur</source>
        <translation>رسالة تعيين السائق</translation>
    </message>
    <message>
        <source>Tél. {0}</source>
        <translation>الهاتف {0}</translation>
    </message>
    <message>
        <source>ICE {0}</source>
        <translation>ICE {0}</translation>
    </message>
    <message>
        <source>RC {0}</source>
        <translation>RC {0}</translation>
    </message>
    <message>
        <source>À l'autorité ayant émis l'avis de contravention</source>
        <translation>إلى السلطة المُصدِرة لإشعار المخالفة</translation>
    </message>
    <message>
        <source>Le {0}</source>
        <translation>بتاريخ {0}</translation>
    </message>
    <message>
        <source>{0}, le {1}</source>
        <translation>{0}، بتاريخ {1}</translation>
    </message>
    <message>
        <source>Objet : avis de contravention n° {0}</source>
        <translation>الموضوع: إشعار المخالفة رقم {0}</translation>
    </message>
    <message>
        <source>Madame, Monsieur,</source>
        <translation>سيدتي، سيدي،</translation>
    </message>
    <message>
        <source>Nous avons reçu l'avis de contravention ci-dessous concernant le véhicule immatriculé {0}, propriété de notre agence de location.</source>
        <translation>توصلنا بإشعار المخالفة المبيَّن أدناه والمتعلق بالسيارة ذات رقم التسجيل {0}، المملوكة لوكالتنا للكراء.</translation>
    </message>
    <message>
        <source>Infraction</source>
        <translation>المخالفة</translation>
    </message>
    <message>
        <source>Date et heure</source>
        <translation>التاريخ والساعة</translation>
    </message>
    <message>
        <source>Nature</source>
        <translation>طبيعة المخالفة</translation>
    </message>
    <message>
        <source>À cette date et à cette heure, le véhicule était loué et conduit par la personne suivante, que nous désignons comme conducteur :</source>
        <translation>في هذا التاريخ وهذه الساعة، كانت السيارة مكتراة ويسوقها الشخص التالي، الذي نعيّنه سائقًا:</translation>
    </message>
    <message>
        <source>Nom et prénom</source>
        <translation>الاسم الكامل</translation>
    </message>
    <message>
        <source>Permis de conduire n°</source>
        <translation>رقم رخصة السياقة</translation>
    </message>
    <message>
        <source>Délivré le</source>
        <translation>تاريخ التسليم</translation>
    </message>
    <message>
        <source>Contrat de location</source>
        <translation>عقد الكراء</translation>
    </message>
    <message>
        <source>{0}, du {1} au {2}</source>
        <translation>{0}، من {1} إلى {2}</translation>
    </message>
    <message>
        <source>Une copie du contrat de location, signé par le conducteur, est tenue à votre disposition.</source>
        <translation>نسخة من عقد الكراء الموقَّع من طرف السائق رهن إشارتكم.</translation>
    </message>
    <message>
        <source>Veuillez agréer, Madame, Monsieur, nos salutations distinguées.</source>
        <translation>وتفضلوا، سيدتي، سيدي، بقبول فائق عبارات التقدير.</translation>
    </message>
    <message>
        <source>Pour l'agence, le gérant</source>
        <translation>عن الوكالة، المسيّر</translation>
    </message>
    <message>
        <source>Contrat en vigueur</source>
        <translation>العقد الساري</translation>
    </message>
    <message>
        <source>Véhicule à l'agence</source>
        <translation>السيارة في الوكالة</translation>
    </message>
    <message>
        <source>Aucun contrat ne tenait cette voiture à cette minute : l'amende reste à la charge de l'agence.</source>
        <translation>لم يكن أي عقد يشمل هذه السيارة في تلك الدقيقة: تبقى المخالفة على عاتق الوكالة.</translation>
    </message>
    <message>
        <source>Retour et départ le même jour : choisissez le contrat d'après les heures.</source>
        <translation>إرجاع وانطلاق في اليوم نفسه: اختر العقد حسب الساعات.</translation>
    </message>
    <message>
        <source>Contrat en attente d'envoi</source>
        <translation>عقد في انتظار الإرسال</translation>
    </message>
    <message>
        <source>du {0} au {1}</source>
        <translation>من {0} إلى {1}</translation>
    </message>
    <message>
        <source>Trajet GPS à cette minute</source>
        <translation>رحلة GPS في تلك الدقيقة</translation>
    </message>
    <message>
        <source>Départ {0} · arrivée {1} · {2} km · {3} km/h au plus</source>
        <translation>الانطلاق {0} · الوصول {1} · {2} كلم · {3} كلم/س على الأكثر</translation>
    </message>
    <message>
        <source>Voir sur la carte</source>
        <translation>عرض على الخريطة</translation>
    </message>
    <message>
        <source>Lettre en français</source>
        <translation>الرسالة بالفرنسية</translation>
    </message>
    <message>
        <source>Lettre en arabe</source>
        <translation>الرسالة بالعربية</translation>
    </message>
    <message>
        <source>Marquer désigné</source>
        <translation>تسجيل التعيين</translation>
    </message>
    <message>
        <source>Refacturer au client</source>
        <translation>إعادة الفوترة على الزبون</translation>
    </message>
    <message>
        <source>Impossible d'ouvrir le PDF.</source>
        <translation>تعذر فتح ملف PDF.</translation>
    </message>
    <message>
        <source>Contrat et conducteur</source>
        <translation>العقد والسائق</translation>
    </message>
    <message>
        <source>Amende refacturée : {0}</source>
        <translation>مخالفة أعيدت فوترتها: {0}</translation>
    </message>
    <message>
        <source>Pas de trajet GPS pour cette voiture.</source>
        <translation>لا توجد رحلة GPS لهذه السيارة.</translation>
    </message>
    <message>
        <source>La voiture ne roulait pas à cette minute d'après son boîtier GPS.</source>
        <translation>لم تكن السيارة تسير في تلك الدقيقة حسب جهاز GPS الخاص بها.</translation>
    </message>
    <message>
        <source>Trajets GPS non disponibles hors ligne.</source>
        <translation>رحلات GPS غير متاحة دون اتصال.</translation>
    </message>
    <message>
        <source>Pas de boîtier GPS sur cette voiture.</source>
        <translation>لا يوجد جهاز GPS في هذه السيارة.</translation>
    </message>
    <message>
        <source>Aucune amende enregistrée</source>
        <translation>لا توجد مخالفات مسجلة</translation>
    </message>
    <message>
        <source>amendes</source>
        <translation>مخالفات</translation>
    </message>
    <message>
        <source>Le serveur de l'agence ne gère pas encore les amendes. Rien ne peut être enregistré ici tant qu'il ne les propose pas.</source>
        <translation>خادم الوكالة لا يدبّر المخالفات بعد. لا يمكن تسجيل أي شيء هنا ما دام لا يوفرها.</translation>
    </message>
    <message>
        <source>Non disponible sur ce serveur</source>
        <translation>غير متاح على هذا الخادم</translation>
    </message>
    <message>
        <source>Contrat</source>
        <translation>العقد</translation>
    </message>
    <message>
        <source>Tous les statuts</source>
        <translation>كل الحالات</translation>
    </message>
    <message>
        <source>Toutes les dates</source>
        <translation>كل التواريخ</translation>
    </message>
    <message>
        <source>30 derniers jours</source>
        <translation>آخر 30 يومًا</translation>
    </message>
    <message>
        <source>3 derniers mois</source>
        <translation>آخر 3 أشهر</translation>
    </message>
    <message>
        <source>12 derniers mois</source>
        <translation>آخر 12 شهرًا</translation>
    </message>
    <message>
        <source>Toutes les voitures</source>
        <translation>كل السيارات</translation>
    </message>
    <message>
        <source>Contester</source>
        <translation>الطعن</translation>
    </message>
    <message>
        <source>Remettre à traiter</source>
        <translation>إرجاعها إلى المعالجة</translation>
    </message>
    <message>
        <source>Amende payée par le client — {0}</source>
        <translation>مخالفة أداها الزبون — {0}</translation>
    </message>
    <message>
        <source>Amende contestée — {0}</source>
        <translation>مخالفة مطعون فيها — {0}</translation>
    </message>
    <message>
        <source>Amende à traiter — {0}</source>
        <translation>مخالفة قيد المعالجة — {0}</translation>
    </message>
    <message>
        <source>Supprimer l'amende</source>
        <translation>حذف المخالفة</translation>
    </message>
    <message>
        <source>Cette amende sera supprimée de la liste de l'agence.</source>
        <translation>ستُحذف هذه المخالفة من لائحة الوكالة.</translation>
    </message>
    <message>
        <source>Suppression d'amende — {0}</source>
        <translation>حذف مخالفة — {0}</translation>
    </message>
    <message>
        <source>Ce contrat attend encore d'être envoyé : réessayez après la synchronisation.</source>
        <translation>هذا العقد لم يُرسل بعد: أعد المحاولة بعد المزامنة.</translation>
    </message>
    <message>
        <source>Dessus</source>
        <translation>الأعلى</translation>
    </message>
    <message>
        <source>Rayure</source>
        <translation>خدش</translation>
    </message>
    <message>
        <source>Bosse</source>
        <translation>انبعاج</translation>
    </message>
    <message>
        <source>Bris</source>
        <translation>كسر</translation>
    </message>
    <message>
        <source>Manquant</source>
        <translation>مفقود</translation>
    </message>
    <message>
        <source>Petit</source>
        <translation>صغير</translation>
    </message>
    <message>
        <source>Moyen</source>
        <translation>متوسط</translation>
    </message>
    <message>
        <source>Grand</source>
        <translation>كبير</translation>
    </message>
    <message>
        <source>Cliquez sur la voiture, ou appuyez sur Entrée, pour marquer un dégât.</source>
        <translation>انقر على السيارة، أو اضغط على Entrée، لتحديد ضرر.</translation>
    </message>
    <message>
        <source>Flèches : déplacer. Suppr : retirer. Entrée : modifier la nature, la taille et la remarque.</source>
        <translation>الأسهم: تحريك. Suppr: إزالة. Entrée: تعديل النوع والحجم والملاحظة.</translation>
    </message>
    <message>
        <source>Nature du dégât</source>
        <translation>نوع الضرر</translation>
    </message>
    <message>
        <source>Taille du dégât</source>
        <translation>حجم الضرر</translation>
    </message>
    <message>
        <source>Photo du dégât</source>
        <translation>صورة الضرر</translation>
    </message>
    <message>
        <source>Sans photo</source>
        <translation>بدون صورة</translation>
    </message>
    <message>
        <source>Remarque</source>
        <translation>ملاحظة</translation>
    </message>
    <message>
        <source>Remarque sur le dégât</source>
        <translation>ملاحظة حول الضرر</translation>
    </message>
    <message>
        <source>Retirer le dégât</source>
        <translation>إزالة الضرر</translation>
    </message>
    <message>
        <source>Dégât existant {0} : {1}, {2} — {3}</source>
        <translation>ضرر سابق {0}: {1}، {2} — {3}</translation>
    </message>
    <message>
        <source>Dégât {0} au départ : {1}, {2} — {3}</source>
        <translation>ضرر {0} عند الانطلاق: {1}، {2} — {3}</translation>
    </message>
    <message>
        <source>Dégât {0} : {1}, {2} — {3}</source>
        <translation>ضرر {0}: {1}، {2} — {3}</translation>
    </message>
    <message>
        <source>Dégât {0}</source>
        <translation>ضرر {0}</translation>
    </message>
    <message>
        <source>Nouveau dégât</source>
        <translation>ضرر جديد</translation>
    </message>
    <message>
        <source>Au départ</source>
        <translation>عند الانطلاق</translation>
    </message>
    <message>
        <source>Dégâts existants</source>
        <translation>أضرار سابقة</translation>
    </message>
    <message>
        <source>Nouveaux au retour</source>
        <translation>جديدة عند الإرجاع</translation>
    </message>
    <message>
        <source>Dégâts du départ</source>
        <translation>أضرار الانطلاق</translation>
    </message>
    <message>
        <source>Signature du client</source>
        <translation>توقيع الزبون</translation>
    </message>
    <message>
        <source>Le client signe ici avec la souris, un stylet ou le doigt.</source>
        <translation>يوقّع الزبون هنا بالفأرة أو بالقلم أو بالإصبع.</translation>
    </message>
    <message>
        <source>Signez ici</source>
        <translation>وقّع هنا</translation>
    </message>
    <message>
        <source>Effacer</source>
        <translation>مسح</translation>
    </message>
    <message>
        <source>Valider la signature</source>
        <translation>اعتماد التوقيع</translation>
    </message>
    <message>
        <source>Le client n'a pas encore signé.</source>
        <translation>لم يوقّع الزبون بعد.</translation>
    </message>
    <message>
        <source>Signature validée.</source>
        <translation>تم اعتماد التوقيع.</translation>
    </message>
    <message>
        <source>Pas encore signé.</source>
        <translation>لم يتم التوقيع بعد.</translation>
    </message>
    <message>
        <source>Validez la signature pour la garder.</source>
        <translation>اعتمد التوقيع للاحتفاظ به.</translation>
    </message>
    <message>
        <source>Hors ligne : les dégâts existants de cette voiture s'affichent avec Internet.</source>
        <translation>دون اتصال: تظهر الأضرار السابقة لهذه السيارة عند الاتصال بالإنترنت.</translation>
    </message>
    <message>
        <source>Le serveur de l'agence ne fournit pas encore les dégâts existants des voitures.</source>
        <translation>خادم الوكالة لا يوفّر بعد الأضرار السابقة للسيارات.</translation>
    </message>
    <message>
        <source>{0}, {1} ({2})</source>
        <translation>{0}، {1} ({2})</translation>
    </message>
    <message>
        <source>Dégâts : {0}</source>
        <translation>أضرار: {0}</translation>
    </message>
    <message>
        <source>État du véhicule au départ</source>
        <translation>حالة السيارة عند الانطلاق</translation>
    </message>
    <message>
        <source>Choisissez la voiture : ses dégâts existants s'affichent en gris.</source>
        <translation>اختر السيارة: تظهر أضرارها السابقة باللون الرمادي.</translation>
    </message>
    <message>
        <source>Aucun dégât connu sur cette voiture.</source>
        <translation>لا توجد أضرار معروفة في هذه السيارة.</translation>
    </message>
    <message>
        <source>En gris : les dégâts constatés au dernier retour.</source>
        <translation>بالرمادي: الأضرار المسجّلة عند آخر إرجاع.</translation>
    </message>
    <message>
        <source>Dégâts</source>
        <translation>الأضرار</translation>
    </message>
    <message>
        <source>Facturer les dégâts</source>
        <translation>فوترة الأضرار</translation>
    </message>
    <message>
        <source>En gris : les dégâts constatés au départ. Marquez les nouveaux dégâts.</source>
        <translation>بالرمادي: الأضرار المسجّلة عند الانطلاق. حدّد الأضرار الجديدة.</translation>
    </message>
    <message>
        <source>• {0}, {1} — {2} : {3}</source>
        <translation>• {0}، {1} — {2}: {3}</translation>
    </message>
    <message>
        <source>Aucun nouveau dégât.</source>
        <translation>لا توجد أضرار جديدة.</translation>
    </message>
    <message>
        <source>Nouveaux dégâts</source>
        <translation>أضرار جديدة</translation>
    </message>
    <message>
        <source>Total : {0}</source>
        <translation>المجموع: {0}</translation>
    </message>
    <message>
        <source>La signature n'a pas pu être enregistrée sur cet ordinateur.</source>
        <translation>تعذّر حفظ التوقيع على هذا الحاسوب.</translation>
    </message>
    <message>
        <source>Tarif des dégâts</source>
        <translation>تعريفة الأضرار</translation>
    </message>
    <message>
        <source>Rayure — Petit (DH)</source>
        <translation>خدش — صغير (درهم)</translation>
    </message>
    <message>
        <source>Rayure — Moyen (DH)</source>
        <translation>خدش — متوسط (درهم)</translation>
    </message>
    <message>
        <source>Rayure — Grand (DH)</source>
        <translation>خدش — كبير (درهم)</translation>
    </message>
    <message>
        <source>Bosse — Petit (DH)</source>
        <translation>انبعاج — صغير (درهم)</translation>
    </message>
    <message>
        <source>Bosse — Moyen (DH)</source>
        <translation>انبعاج — متوسط (درهم)</translation>
    </message>
    <message>
        <source>Bosse — Grand (DH)</source>
        <translation>انبعاج — كبير (درهم)</translation>
    </message>
    <message>
        <source>Bris — Petit (DH)</source>
        <translation>كسر — صغير (درهم)</translation>
    </message>
    <message>
        <source>Bris — Moyen (DH)</source>
        <translation>كسر — متوسط (درهم)</translation>
    </message>
    <message>
        <source>Bris — Grand (DH)</source>
        <translation>كسر — كبير (درهم)</translation>
    </message>
    <message>
        <source>Manquant — Petit (DH)</source>
        <translation>مفقود — صغير (درهم)</translation>
    </message>
    <message>
        <source>Manquant — Moyen (DH)</source>
        <translation>مفقود — متوسط (درهم)</translation>
    </message>
    <message>
        <source>Manquant — Grand (DH)</source>
        <translation>مفقود — كبير (درهم)</translation>
    </message>
    <message>
        <source>Autre — Petit (DH)</source>
        <translation>أخرى — صغير (درهم)</translation>
    </message>
    <message>
        <source>Autre — Moyen (DH)</source>
        <translation>أخرى — متوسط (درهم)</translation>
    </message>
    <message>
        <source>Autre — Grand (DH)</source>
        <translation>أخرى — كبير (درهم)</translation>
    </message>
</context>
</TS>
