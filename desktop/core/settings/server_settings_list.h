// The columns of the settings row PROPERTIES that the desktop program loads, by reading rule.
#pragma once

// Sorts the settings columns into lists by the type they are held in. Each list takes a macro X
// and applies it to its names; ServerSettings expands them once to declare fields, and ReadRow
// expands them again to fill those fields. With DORVIK_I, X(AuthType) becomes int AuthType = 0 in
// the struct and AuthType = v("AuthType").asInt32() in ReadRow. A new column therefore needs one
// entry here, spelled as in the database. It may stand in one list only, since a second entry
// would declare the field twice and not compile.
#define DORVIK_SERVER_INT(X)       \
    X(HourPayAddMin)               \
    X(HourPayZakazPlace)           \
    X(ZakazPredvMinDef)            \
    X(ZakazExitTypeDef)            \
    X(AuthType)                    \
    X(CurrentCommandTimeOut)       \
    X(TimeSeachTaxiNum)            \
    X(NumPhoneDigits)              \
    X(NumPhoneDigitsATC)           \
    X(PackCodesNumDigits)          \
    X(NumPhoneDigitsInternational) \
    X(NumPhoneDigitsFederal)       \
    X(PhoneColorNewClient)         \
    X(PhoneColorNewZakaz)          \
    X(PhoneColorActiveZakaz)       \
    X(ZakazPlaceWEBReject)         \
    X(ZakazExitTypeWEBReject)      \
    X(WEBOrderStateWait)           \
    X(WEBDriverConfirmTimer)       \
    X(WEB_TCP_PORT)                \
    X(WEB_CALC_PRICE_TYPE)         \
    X(DriverTaksaCash)             \
    X(DriverTaksaCashIn)           \
    X(ZakazPlaceBegin)             \
    X(ZakazPlaceDateTaxiWait)      \
    X(ZakazPlaceDateTaxiGo)        \
    X(SMSLength)                   \
    X(SMSTTLHigh)                  \
    X(SMSTTLNormal)                \
    X(SMSTTLLow)                   \
    X(PhoneInternationalType)      \
    X(TimeDriverLookup)            \
    X(JNewZakazSend)               \
    X(NationalCurrency)            \
    X(JDistribution)               \
    X(JparkType)                   \
    X(JFreeZakaz)                  \
    X(JToEndQueue)                 \
    X(JToEndQueueHour)             \
    X(JToEndQueueMissed)           \
    X(JSendAlert)                  \
    X(JClientMainWindow)           \
    X(VOvorezURL)                  \
    X(VOvorezPortRes)              \
    X(VOvorezAndroidURL)           \
    X(JSendSMSTimeToClientPattern) \
    X(JPortPhotoServer)            \
    X(JSaveGPSTrackType)           \
    X(JSaveGPSPeriod)              \
    X(JGPSMaxSpeed)                \
    X(JGPSMinSpeed)                \
    X(JGPSMaxMeters)               \
    X(AudioRobotTaskTTL)           \
    X(HowGetOrderSrc)              \
    X(MapSizeYandexWEB)            \
    X(MapSizeYandexJava)           \
    X(DRIVERSVIEW)                 \
    X(ShapeColorCarUnknownGeo)     \
    X(ShapeColorCarBan)            \
    X(ShapeColorCarOfflineFree)    \
    X(ShapeColorCarOfflineBusy)

// Flags, held as bool and read with asBool; they are all false until ReadRow has run. The list
// decides the type, whatever the name suggests: VOvorezVersion is a flag here, while
// VOvorezVersionStr is a separate text column. Moving a name to another list changes both its
// field type and its conversion, so the code that uses the field has to be checked as well. Each
// line but the last needs its closing backslash, or the macro ends there.
#define DORVIK_SERVER_BOOL(X)      \
    X(isEnabledDiscountSimple)     \
    X(isLoadDriversFromTask)       \
    X(isControlZeroPrice)          \
    X(isPhoneDontUseMask)          \
    X(WEBAcceptOrder)              \
    X(WEB_PROMO_CODE)              \
    X(WEBDriverPhoneView)          \
    X(WEBDriverFIOView)            \
    X(WEBRequirementsAllow)        \
    X(isEnabledDiscountByPhone)    \
    X(isEnabledDiscountByVIP)      \
    X(isOpenLockedZakaz)           \
    X(isSimpleEnterClearing)       \
    X(PhoneAddressAutoFill)        \
    X(IsKmHourPay)                 \
    X(isControlDriverCardNum)      \
    X(isControlDriverPassport)     \
    X(isControlDriverFIO)          \
    X(isControlDriverINN)          \
    X(isLogDriverOnlineHistory)    \
    X(isControlTaxiNum)            \
    X(isSaveHouse)                 \
    X(JShowPrice)                  \
    X(JSendPhone)                  \
    X(JSendPhoneRobot)             \
    X(isRobotDriverToOperator)     \
    X(isRobotClientToOperator)     \
    X(isRobotClientToDriver)       \
    X(JSendPhoneComment)           \
    X(JShowVIPFIO)                 \
    X(JPredvZakaz)                 \
    X(JShowPredvList)              \
    X(JCloseOtkaz)                 \
    X(JCloseOtkazRestoreQueue)     \
    X(JShowCar)                    \
    X(JShowCarsOnlyCarType)        \
    X(JGetTimeToClient)            \
    X(JSendMsg)                    \
    X(JShowPrevZakaz)              \
    X(JShowRating)                 \
    X(JShowQueueNum)               \
    X(JShowBalance)                \
    X(JSetFree)                    \
    X(JShowComment)                \
    X(JisEnabled)                  \
    X(JisUniAcc)                   \
    X(JSetPlace)                   \
    X(JOtkazOtZakaza)              \
    X(JShowHourZakaz)              \
    X(JShowKmZakaz)                \
    X(JCheckAcceptZakaz)           \
    X(JShowDriverOnlyJava)         \
    X(JShowDriverOnlyFree)         \
    X(JFreeShowPrice)              \
    X(JFreeShowPayType)            \
    X(JFreeShowAddressTo)          \
    X(JFreeShowPredv)              \
    X(JFreeShowRateName)           \
    X(VOvorezVersion)              \
    X(JShowNewZone)                \
    X(JFreeShowZone)               \
    X(JFreeShowLPSrc)              \
    X(JFreeShowDateCreate)         \
    X(JShowNewClearing)            \
    X(JShowNewPredv)               \
    X(JShowNewComment)             \
    X(JShowCarsCount)              \
    X(JShowNewLPSrc)               \
    X(JShowNewRateName)            \
    X(JFreeShowZoneTo)             \
    X(JShowNewZoneTo)              \
    X(JFreeShowComment)            \
    X(JShowAddressFrom)            \
    X(JToEndQueueChangeZone)       \
    X(JFreeShowAddressFrom)        \
    X(JFreeShowDiscount)           \
    X(JShowDiscount)               \
    X(VOvorezAndroidURLindividual) \
    X(JJournalLogin)               \
    X(JJournalRefuse)              \
    X(JJournalSkip)                \
    X(JJournalSkipActive)          \
    X(JJournalGetFree)             \
    X(JJournalGetNew)              \
    X(JJournalToEndQueue)          \
    X(JJournalChangeZone)          \
    X(JShowNewToAll)               \
    X(JSendSMSTimeToClient)        \
    X(JSendAudioTimeToClient)      \
    X(JUsePwdProp)                 \
    X(JGPSisFilterEnabled)         \
    X(isAudioRobotEnabled)         \
    X(isAudioRobotInRestrict)      \
    X(GPSAutoSetZone)              \
    X(WEBDriverPhotoView)          \
    X(IsSingleCity)

// Texts, held as std::string and empty until ReadRow has run. Several have a number under a
// similar name in DORVIK_SERVER_INT, such as VOvorezURL beside VOvorezURLStr; these are
// independent columns, and reading one does not set the other. LngMain also exists in
// LocalSettings, where it starts as ru. ReadRow fills only the field in ServerSettings, and
// ReadRegistry only the one in LocalSettings.
#define DORVIK_SERVER_TEXT(X)       \
    X(PhoneCityCode)                \
    X(PhoneInternationalPrefix)     \
    X(PhoneFederalPrefix)           \
    X(MaskPhoneDigitsInternational) \
    X(MaskPhoneDigitsFederal)       \
    X(SINGLE_CITY_NAME)             \
    X(SMSWordPattern)               \
    X(SMSBalanceWord)               \
    X(SMSBalancePattern)            \
    X(PasswordFileServer)           \
    X(JDispPhone)                   \
    X(VOvorezVersionStr)            \
    X(VOvorezURLStr)                \
    X(VOvorezAddressRes)            \
    X(VOvorezAndroidApkVer)         \
    X(VOvorezAndroidURLStr)         \
    X(VOVOREZS_UPDATE_URL)          \
    X(JDistributionLimitStr)        \
    X(JPwdProp)                     \
    X(URLPhotoServer)               \
    X(MapKeyGoogle)                 \
    X(MapKeyYandex)                 \
    X(LngMain)

// The two ends of one setting, each read with asDateTime into its own db::DateTime. The fields are
// declared with empty braces, so they are initialised even before the row is read.
#define DORVIK_SERVER_TIME(X) \
    X(SMS_TimePriorityFrom)   \
    X(SMS_TimePriorityTo)

// Money has its own list so that the amount goes through asCurrency into db::Currency; as an entry
// of the integer list it would be read with asInt32, which cannot hold a fraction. A second column
// can follow on the same line, or on the next one after a backslash.
#define DORVIK_SERVER_MONEY(X) X(CardLimitMin)

// These columns are copied as db::Value with no conversion, so the code that uses them has to
// handle the type and a NULL itself. Note the difference between two similar names:
// JSendAudioTimeToClientPattern is kept as a variant here, but JSendSMSTimeToClientPattern is an
// int from the first list.
#define DORVIK_SERVER_VARIANT(X) \
    X(ZembaAutoSendOrderState)   \
    X(JSendAudioTimeToClientPattern)

// Numbers that the row is expected to hold. They expand with the same DORVIK_I as the first list,
// so a NULL becomes 0 and does not stop the load; the separate list only records the expectation.
#define DORVIK_SERVER_CONV_INT(X) \
    X(JWaitNewSend)               \
    X(JGPSAutoAlign)

// The flags that are expected to hold a value, expanded with the same DORVIK_B as the other flags.
// A NULL in JGPSSaveToBD, for example, reads as false, so a caller cannot tell it from a stored
// false.
#define DORVIK_SERVER_CONV_BOOL(X) \
    X(JGPSSaveToBD)                \
    X(JAutoMsgGetDrv)              \
    X(JAutoMsgTimeOut)             \
    X(JAutoMsgOrderRemove)         \
    X(JAutoMsgAutoAssign)          \
    X(JAutoMsgToDistribution)      \
    X(JAutoMsgOrderRemoved)        \
    X(JAutoMsgPassOrder)           \
    X(JisGPSManualSet)
